# SPDX-License-Identifier: MIT
# Shared by the two mingw toolchain files. Everything links statically, so the products import
# system DLLs only (and, for Tevrak.dll, the server's ib_util.dll), and carries no link time, so
# that two builds give the same bytes.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${TEVRAK_MINGW_TRIPLET})
set(CMAKE_C_COMPILER ${TEVRAK_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TEVRAK_MINGW_TRIPLET}-g++-posix)
set(CMAKE_ASM_COMPILER ${TEVRAK_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_RC_COMPILER ${TEVRAK_MINGW_TRIPLET}-windres)
set(CMAKE_DLLTOOL ${TEVRAK_MINGW_TRIPLET}-dlltool)
set(CMAKE_FIND_ROOT_PATH /usr/${TEVRAK_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "-static -Wl,--no-insert-timestamp")
endforeach()
