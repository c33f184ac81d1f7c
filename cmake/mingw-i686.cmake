# SPDX-License-Identifier: MIT
# 32-bit Windows with the posix-threads mingw compilers (std::mutex, which GoogleTest needs).
set(TEVRAK_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
