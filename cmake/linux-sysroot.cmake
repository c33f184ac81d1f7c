# SPDX-License-Identifier: MIT
# The release archive: built against an older Debian root as the sysroot (made by
# tools/debian-root, named by TEVRAK_SYSROOT), with that root's C library and its own C++ runtime,
# so that the products run on any system at least that old. This machine's clang compiles: it
# takes the root's GCC installation (headers, start files, libstdc++) whole, which gcc of this
# machine would not.
set(CMAKE_SYSROOT ${TEVRAK_SYSROOT})
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# A root of another architecture (TEVRAK_SYSROOT_TARGET, its multiarch triplet): clang compiles for it,
# and links with that architecture's binutils.
if(TEVRAK_SYSROOT_TARGET)
  set(CMAKE_SYSTEM_NAME Linux)
  string(REGEX REPLACE "-.*" "" CMAKE_SYSTEM_PROCESSOR ${TEVRAK_SYSROOT_TARGET})
  set(CMAKE_LIBRARY_ARCHITECTURE ${TEVRAK_SYSROOT_TARGET})
  set(CMAKE_CXX_COMPILER_TARGET ${TEVRAK_SYSROOT_TARGET})
endif()
