# SPDX-License-Identifier: MIT
# Firebird's interface headers, for the UDR module and the UDR test host. On Linux they are the
# system's own. The mingw compilers take the same plain headers, copied with Boost's preprocessor
# headers (which firebird/Message.h needs) into a folder of the build: adding /usr/include itself
# would bring glibc's headers in.
add_library(tevrak_firebird_headers INTERFACE)
if(CMAKE_CROSSCOMPILING)
  set(copy ${CMAKE_BINARY_DIR}/firebird-include)
  foreach(header ibase.h iberror.h)
    file(COPY /usr/include/${header} DESTINATION ${copy})
  endforeach()
  file(COPY /usr/include/firebird DESTINATION ${copy})
  file(COPY /usr/include/boost/preprocessor /usr/include/boost/preprocessor.hpp DESTINATION ${copy}/boost)
  target_include_directories(tevrak_firebird_headers SYSTEM INTERFACE ${copy})
endif()
