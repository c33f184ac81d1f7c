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
set(TEVRAK_TARGET_ROOT ${source}/build/roots/bookworm-arm64)
if(NOT EXISTS ${TEVRAK_TARGET_ROOT}/usr/include/ibase.h)
  execute_process(COMMAND ${source}/tools/arm64 true COMMAND_ERROR_IS_FATAL ANY)
endif()
set(TEVRAK_FIREBIRD_INCLUDE ${TEVRAK_TARGET_ROOT}/usr/include)
set(CMAKE_FIND_ROOT_PATH ${TEVRAK_TARGET_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# The client library's own dependencies, which the linker of a test program linked to it looks for.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,-rpath-link,${TEVRAK_TARGET_ROOT}/usr/lib/aarch64-linux-gnu")
# No run path into the root: there the libraries stand where the loader looks for them anyway.
set(CMAKE_SKIP_BUILD_RPATH ON)
# The test programs list their tests where they run, inside the root, when ctest starts them.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
