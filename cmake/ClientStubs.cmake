# SPDX-License-Identifier: MIT
# The stand-in client libraries of the load tests: for each variant, the entry points of
# boundary/load/client_entry_points.inc that it exports. Sets TEVRAK_CLIENT_VARIANTS and, for each
# variant V, TEVRAK_CLIENT_NAMES_V.
file(STRINGS ${PROJECT_SOURCE_DIR}/boundary/load/client_entry_points.inc entries REGEX "^TEVRAK_")
set(all_names "")
set(required_names "")
foreach(entry IN LISTS entries)
  string(REGEX MATCH "^TEVRAK_([A-Z0-9]+)\\(([A-Za-z0-9_]+)\\)" matched "${entry}")
  list(APPEND all_names ${CMAKE_MATCH_2})
  if(CMAKE_MATCH_1 STREQUAL "REQUIRED")
    list(APPEND required_names ${CMAKE_MATCH_2})
  endif()
endforeach()

set(TEVRAK_CLIENT_VARIANTS complete version5 without_isc_free probe_without_service_attach)
set(TEVRAK_CLIENT_NAMES_complete ${all_names})
set(TEVRAK_CLIENT_NAMES_version5 ${required_names})
set(TEVRAK_CLIENT_NAMES_without_isc_free ${all_names})
list(REMOVE_ITEM TEVRAK_CLIENT_NAMES_without_isc_free isc_free)
set(TEVRAK_CLIENT_NAMES_probe_without_service_attach ${all_names})
list(REMOVE_ITEM TEVRAK_CLIENT_NAMES_probe_without_service_attach isc_service_attach)
