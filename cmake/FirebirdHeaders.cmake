# SPDX-License-Identifier: MIT
# Firebird's interface headers, for the UDR module and the tests that speak to Firebird. On Linux
# they are the system's own. A cross compiler takes the same plain headers (the arm64 root's, for
# that toolchain), copied with Boost's preprocessor headers (which firebird/Message.h needs) into a
# folder of the build: adding an include folder of a whole system would bring its C library's
# headers in.
add_library(tevrak_firebird_headers INTERFACE)
if(CMAKE_CROSSCOMPILING)
  set(copy ${CMAKE_BINARY_DIR}/firebird-include)
  if(NOT TEVRAK_FIREBIRD_INCLUDE)
    set(TEVRAK_FIREBIRD_INCLUDE /usr/include)
  endif()
  foreach(header ibase.h iberror.h)
    file(COPY ${TEVRAK_FIREBIRD_INCLUDE}/${header} DESTINATION ${copy})
  endforeach()
  file(COPY ${TEVRAK_FIREBIRD_INCLUDE}/firebird DESTINATION ${copy})
  file(COPY /usr/include/boost/preprocessor /usr/include/boost/preprocessor.hpp DESTINATION ${copy}/boost)
  target_include_directories(tevrak_firebird_headers SYSTEM INTERFACE ${copy})
endif()
