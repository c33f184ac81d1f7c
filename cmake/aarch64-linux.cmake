# SPDX-License-Identifier: MIT
# 64-bit ARM Linux with Debian's aarch64 cross compiler. Firebird's headers, its client library and
# libib_util are Debian's arm64 packages, taken from the arm64 root that tools/arm64 makes on first
# use and in which the tests then run, under emulation, inside Debian's arm64 Firebird.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
cmake_path(ABSOLUTE_PATH CMAKE_CURRENT_LIST_DIR NORMALIZE OUTPUT_VARIABLE source)
cmake_path(GET source PARENT_PATH source)
# TEVRAK_TARGET_ROOT=/ takes them from this system's own multiarch folders instead, where a root
# that cross-builds the Debian packages has Debian's arm64 packages installed.
if(NOT TEVRAK_TARGET_ROOT)
  set(TEVRAK_TARGET_ROOT ${source}/build/roots/bookworm-arm64)
  if(NOT EXISTS ${TEVRAK_TARGET_ROOT}/usr/include/ibase.h)
    execute_process(COMMAND ${source}/tools/arm64 true COMMAND_ERROR_IS_FATAL ANY)
  endif()
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TEVRAK_TARGET_ROOT)
cmake_path(APPEND TEVRAK_TARGET_ROOT usr/include OUTPUT_VARIABLE TEVRAK_FIREBIRD_INCLUDE)
set(CMAKE_FIND_ROOT_PATH ${TEVRAK_TARGET_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# The client library's own dependencies, which the linker of a test program linked to it looks for.
cmake_path(APPEND TEVRAK_TARGET_ROOT usr/lib/aarch64-linux-gnu OUTPUT_VARIABLE libraries)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,-rpath-link,${libraries}")
# No run path into the root: there the libraries stand where the loader looks for them anyway.
set(CMAKE_SKIP_BUILD_RPATH ON)
# The test programs list their tests where they run, inside the root, when ctest starts them.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
