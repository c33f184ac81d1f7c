# SPDX-License-Identifier: MIT
# `cmake --build <build folder> --target package` makes in <build folder>/package:
#   tevrak-<version>-linux-<processor>.tar.gz  the modules under UDF/ and plugins/udr/ as a server's
#                                   folder holds them, bin/, sql/, man/, tevrak.conf, README.md,
#                                   docs/, CHANGELOG.md, LICENSE and INSTALL.txt
# and, on a Debian system with its packaged Firebird (TEVRAK_DEBIAN_PACKAGES), the packages of
# packaging/debian/series for that release:
#   firebird<series>-tevrak_<version>-1~deb<N>_<arch>.deb  the two modules in that server's folders
#   tevrak-common_...    the scripts, tevrak-receive and its unit, /etc/tevrak/tevrak.conf, the docs
#   tevrak_...           the transitional package from the one package of 1.0.0
# Each product is an install component of its own; the ordinary install is none of them.
include(cmake/Changelog.cmake)
tevrak_read_changelog()
set(TEVRAK_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(CPACK_PACKAGE_CONTACT "Tevrak maintainers <maintainers@tevrak.invalid>" CACHE STRING
  "Maintainer of the Debian packages")
# The archive is named by the processor as Linux names it, but 64-bit ARM as distributions do.
set(archive_processor ${CMAKE_SYSTEM_PROCESSOR})
if(archive_processor STREQUAL aarch64)
  set(archive_processor arm64)
endif()
set(TEVRAK_ARCHIVE_NAME tevrak-${PROJECT_VERSION}-linux-${archive_processor})
# Folders made by an install are 0755 whatever the umask of the build, as the files are 0644 or
# 0755: a build at umask 0002 gives the same products as one at 022.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY docs DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The shipped binaries are checked against the C and C++ libraries of the system they were
# linked with, and lose their compilers' .comment once installed for a product.
set(shipped tevrak tevrak_udr tevrak-receive)
# What the compiler builds against, asked of it: the C library's version in its features.h, and the
# GCC installation whose libstdc++ it links (the sysroot's, a cross compiler's own, or this machine's).
set(target_options "")
if(CMAKE_CXX_COMPILER_TARGET)
  list(APPEND target_options ${CMAKE_CXX_COMPILE_OPTIONS_TARGET}${CMAKE_CXX_COMPILER_TARGET})
endif()
if(CMAKE_SYSROOT)
  list(APPEND target_options ${CMAKE_CXX_COMPILE_OPTIONS_SYSROOT}${CMAKE_SYSROOT})
endif()
file(WRITE ${CMAKE_BINARY_DIR}/glibc-version.h "#include <features.h>\n")
execute_process(COMMAND ${CMAKE_CXX_COMPILER} ${target_options} -dM -E -x c++
    ${CMAKE_BINARY_DIR}/glibc-version.h OUTPUT_VARIABLE glibc COMMAND_ERROR_IS_FATAL ANY)
string(REGEX REPLACE ".*__GLIBC__[ \t]+([0-9]+).*" "\\1" glibc_major "${glibc}")
string(REGEX REPLACE ".*__GLIBC_MINOR__[ \t]+([0-9]+).*" "\\1" glibc_minor "${glibc}")
set(TEVRAK_OLDEST_GLIBC ${glibc_major}.${glibc_minor})
execute_process(COMMAND ${CMAKE_CXX_COMPILER} ${target_options} -print-file-name=libstdc++.so
  OUTPUT_VARIABLE libstdcxx OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
cmake_path(GET libstdcxx PARENT_PATH gcc_folder)
cmake_path(GET gcc_folder FILENAME TEVRAK_OLDEST_GCC)
# The libraries the check reads: the sysroot's, or those of the root a cross build runs in.
set(linked_root "${CMAKE_SYSROOT}")
if(NOT linked_root AND TEVRAK_TARGET_ROOT)
  set(linked_root ${TEVRAK_TARGET_ROOT})
endif()
# GNU objdump's listing of the version sections, whichever compiler built.
find_program(TEVRAK_OBJDUMP objdump REQUIRED)
add_custom_target(tevrak_symbol_versions ALL
  COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${TEVRAK_OBJDUMP} "-DSYSROOT=${linked_root}" -DTRIPLET=${CMAKE_LIBRARY_ARCHITECTURE}
    "-DFILES=$<JOIN:$<TARGET_FILE:tevrak>;$<TARGET_FILE:tevrak_udr>;$<TARGET_FILE:tevrak-receive>,|>"
    -P ${PROJECT_SOURCE_DIR}/cmake/CheckSymbolVersions.cmake
  DEPENDS ${shipped} VERBATIM)

# The archive's layout, all of it here.
configure_file(${TEVRAK_PACKAGING_DIR}/linux-install.txt ${CMAKE_BINARY_DIR}/INSTALL.txt @ONLY)
install(FILES README.md CHANGELOG.md LICENSE ${CMAKE_BINARY_DIR}/INSTALL.txt DESTINATION . COMPONENT archive EXCLUDE_FROM_ALL)
install(TARGETS tevrak LIBRARY DESTINATION UDF COMPONENT archive EXCLUDE_FROM_ALL)
install(TARGETS tevrak_udr LIBRARY DESTINATION plugins/udr COMPONENT archive EXCLUDE_FROM_ALL)
install(TARGETS tevrak-receive RUNTIME DESTINATION bin COMPONENT archive EXCLUDE_FROM_ALL)
install(FILES ${TEVRAK_RECEIVE_MANUAL} DESTINATION man/man1 COMPONENT archive EXCLUDE_FROM_ALL)
install(FILES ${TEVRAK_CONF_MANUAL} DESTINATION man/man5 COMPONENT archive EXCLUDE_FROM_ALL)
install(DIRECTORY docs DESTINATION . COMPONENT archive EXCLUDE_FROM_ALL)
install(FILES sql/tevrak.sql sql/tevrak_udr.sql sql/tevrak_udr_legacy_nulls.sql DESTINATION sql COMPONENT archive EXCLUDE_FROM_ALL)
install(FILES ${TEVRAK_PACKAGING_DIR}/tevrak.conf DESTINATION . COMPONENT archive EXCLUDE_FROM_ALL)

# Debian packages are made on a Debian system that has its packaged Firebird, for the series
# packaging/debian/series gives its release, and each depends on its server series as far as
# the firebird-dev it was built with, or the release's own version of that series.
set(debian_default OFF)
if(EXISTS /etc/debian_version AND NOT CMAKE_SYSROOT AND packaged_firebird_folder)
  set(debian_default ON)
endif()
option(TEVRAK_DEBIAN_PACKAGES "Make the Debian packages of this Debian release" ${debian_default})
set(generators TGZ)
if(TEVRAK_DEBIAN_PACKAGES)
  include(cmake/DebianPackages.cmake)
  list(APPEND generators DEB)
endif()

set(CPACK_GENERATOR ${generators})
set(CPACK_PACKAGE_NAME tevrak)
set(CPACK_PACKAGE_VENDOR "Tevrak developers")
set(CPACK_STRIP_FILES ON)
set(CPACK_TEVRAK_OBJCOPY ${CMAKE_OBJCOPY})
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/RemoveComments.cmake)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_PACKAGE_FILE_NAME ${TEVRAK_ARCHIVE_NAME})
set(CPACK_PROJECT_CONFIG_FILE ${TEVRAK_PACKAGING_DIR}/generator.cmake)
# Read back by generator.cmake: every file of a product carries the release's time.
set(CPACK_TEVRAK_SOURCE_DATE_EPOCH ${TEVRAK_RELEASE_EPOCH})
include(CPack)
