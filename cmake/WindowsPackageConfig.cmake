# SPDX-License-Identifier: MIT
# Read by CPack before it packs (CPACK_PROJECT_CONFIG_FILE): the strip of each installed product
# stamps its PE header with SOURCE_DATE_EPOCH, the release time, where it would stamp the time it
# runs.
set(ENV{SOURCE_DATE_EPOCH} ${CPACK_TEVRAK_EPOCH})
