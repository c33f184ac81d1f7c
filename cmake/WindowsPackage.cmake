# SPDX-License-Identifier: MIT
# `cmake --build --preset windows-i686 --target package` (or windows-x64): a zip holding
# Tevrak.dll, plugins/udr/tevrak_udr.dll (where it goes in the server's folder), tevrak-receive.exe,
# sql/tevrak.sql, sql/tevrak_udr.sql, sql/tevrak_udr_legacy_nulls.sql and INSTALL.txt.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(architecture 32-bit)
else()
  set(architecture 64-bit)
endif()
configure_file(${PROJECT_SOURCE_DIR}/tools/windows-install.txt ${CMAKE_BINARY_DIR}/INSTALL.txt @ONLY NEWLINE_STYLE CRLF)
install(FILES ${CMAKE_BINARY_DIR}/INSTALL.txt DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME tevrak)
set(CPACK_PACKAGE_FILE_NAME tevrak-${PROJECT_VERSION}-windows-${architecture})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
