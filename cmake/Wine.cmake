# SPDX-License-Identifier: MIT
# Windows builds run their programs under wine, in a prefix private to the build folder, with the
# null graphics driver: windows, FindWindowA and WM_COPYDATA work with no display. The prefix is
# made once per build folder, here at configure time, because a first wine start is slow.
find_program(TEVRAK_WINE wine REQUIRED)
set(TEVRAK_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(wine_env WINEPREFIX=${TEVRAK_WINEPREFIX} WINEDEBUG=-all "WINEDLLOVERRIDES=mscoree,mshtml=")

if(NOT EXISTS ${TEVRAK_WINEPREFIX}/.tevrak-ready)
  message(STATUS "Creating the wine prefix ${TEVRAK_WINEPREFIX}")
  execute_process(COMMAND env ${wine_env} ${TEVRAK_WINE} wineboot --init OUTPUT_QUIET ERROR_QUIET)
  execute_process(COMMAND env ${wine_env} ${TEVRAK_WINE} reg add "HKCU\\Software\\Wine\\Drivers"
                          /v Graphics /d null /f OUTPUT_QUIET ERROR_QUIET RESULT_VARIABLE failed)
  execute_process(COMMAND env ${wine_env} wineserver --wait)
  if(failed)
    message(FATAL_ERROR "could not set up the wine prefix ${TEVRAK_WINEPREFIX}")
  endif()
  file(TOUCH ${TEVRAK_WINEPREFIX}/.tevrak-ready)
endif()

# Console output of Windows programs ends its lines with CR LF; test discovery and the logs want
# plain lines, so the runner strips the CR.
list(JOIN wine_env " " wine_env_line)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/wine-run CONTENT "#!/bin/bash
# Runs a Windows program of this build under wine in the build's own prefix.
set -o pipefail
export ${wine_env_line}
${TEVRAK_WINE} \"$@\" | tr -d '\\r'
" @ONLY)
file(CHMOD ${CMAKE_BINARY_DIR}/wine-run PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)
