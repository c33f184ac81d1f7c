# SPDX-License-Identifier: MIT
# `cmake --build --preset windows-x64 --target package` (or windows-i686) makes in package/:
#   tevrak-<version>-windows-x64.msi (or -x86)  the Windows Installer package (WindowsInstaller.cmake)
#   tevrak-<version>-windows-64-bit.zip (or 32-bit)  the same files as a server's folder holds
#     them: UDF\Tevrak.dll and plugins\udr\tevrak_udr.dll, each with a tevrak.conf that restricts
#     SaveLog to C:\ProgramData\Tevrak\logs; tevrak-receive.exe, sql\, INSTALL.txt, README.md,
#     docs\, CHANGELOG.md and LICENSE
include(cmake/Changelog.cmake)
tevrak_read_changelog()
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(architecture 32-bit)
  set(installer_architecture x86)
else()
  set(architecture 64-bit)
  set(installer_architecture x64)
endif()
set(TEVRAK_MSI_NAME tevrak-${PROJECT_VERSION}-windows-${installer_architecture}.msi)
configure_file(${PROJECT_SOURCE_DIR}/tools/windows-install.txt ${CMAKE_BINARY_DIR}/INSTALL.txt @ONLY NEWLINE_STYLE CRLF)
# Windows's usual CommonAppData: the zip cannot know where it lies (INSTALL.txt says what to do
# where it differs); the package writes the real folder.
set(TEVRAK_LOGS_FOLDER "C:\\ProgramData\\Tevrak\\logs")
configure_file(${PROJECT_SOURCE_DIR}/tools/windows-tevrak.conf ${CMAKE_BINARY_DIR}/tevrak.conf @ONLY NEWLINE_STYLE CRLF)
install(FILES ${CMAKE_BINARY_DIR}/INSTALL.txt README.md CHANGELOG.md LICENSE DESTINATION .)
install(DIRECTORY docs DESTINATION .)
install(FILES ${CMAKE_BINARY_DIR}/tevrak.conf DESTINATION UDF)
install(FILES ${CMAKE_BINARY_DIR}/tevrak.conf DESTINATION plugins/udr)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME tevrak)
set(CPACK_PACKAGE_FILE_NAME tevrak-${PROJECT_VERSION}-windows-${architecture})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
# The tree CPack installs for the zip makes the Windows Installer package too, in
# WindowsInstaller.cmake, which reads these.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/WindowsInstaller.cmake)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/WindowsPackageConfig.cmake)
set(CPACK_TEVRAK_ACTIONS ${CMAKE_BINARY_DIR}/bin/tevrak_installer_actions.dll)
set(CPACK_TEVRAK_STRIP ${CMAKE_STRIP})
set(CPACK_TEVRAK_VERSION ${PROJECT_VERSION})
set(CPACK_TEVRAK_ARCHITECTURE ${installer_architecture})
set(CPACK_TEVRAK_EPOCH ${TEVRAK_RELEASE_EPOCH})
set(CPACK_TEVRAK_MSI_NAME ${TEVRAK_MSI_NAME})
include(CPack)
