# `cmake --build --preset linux --target package` makes in build/<preset>/package:
#   tevrak-<version>-linux-x86_64.tar.gz  the modules under UDF/ and plugins/udr/ as a server's folder
#                                         holds them, bin/, sql/, man/, README.md and INSTALL.txt
#   tevrak_<version>-1~deb<N>_amd64.deb   for the distribution's server this build was configured
#                                         for, its dependencies read from what the modules link
# The archive is the `archive` install component; the package is the ordinary install (under /usr)
# and the `debian` component (README.Debian, copyright, changelog).
set(TEVRAK_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(CPACK_PACKAGE_CONTACT "Tevrak maintainers <maintainers@tevrak.invalid>" CACHE STRING
  "Maintainer of the Debian package")
set(TEVRAK_ARCHIVE_NAME tevrak-${PROJECT_VERSION}-linux-x86_64)

install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The archive's layout, all of it here.
configure_file(${TEVRAK_PACKAGING_DIR}/linux-install.txt ${CMAKE_BINARY_DIR}/INSTALL.txt @ONLY)
install(FILES README.md ${CMAKE_BINARY_DIR}/INSTALL.txt DESTINATION . COMPONENT archive EXCLUDE_FROM_ALL)
install(TARGETS tevrak LIBRARY DESTINATION UDF COMPONENT archive EXCLUDE_FROM_ALL)
install(TARGETS tevrak_udr LIBRARY DESTINATION plugins/udr COMPONENT archive EXCLUDE_FROM_ALL)
install(TARGETS tevrak-receive RUNTIME DESTINATION bin COMPONENT archive EXCLUDE_FROM_ALL)
install(FILES ${TEVRAK_RECEIVE_MANUAL} DESTINATION man/man1 COMPONENT archive EXCLUDE_FROM_ALL)
install(FILES sql/tevrak.sql sql/tevrak_udr.sql sql/tevrak_udr_legacy_nulls.sql DESTINATION sql COMPONENT archive EXCLUDE_FROM_ALL)
install(FILES ${TEVRAK_PACKAGING_DIR}/tevrak.conf DESTINATION . COMPONENT archive EXCLUDE_FROM_ALL)

# A Debian package is made for the packaged server of a Debian system only, and depends on that
# server's series as far as the firebird-dev it was built with.
set(generators TGZ)
if(EXISTS /etc/os-release AND packaged_firebird_folder AND TEVRAK_FIREBIRD_ROOT STREQUAL packaged_firebird_folder)
  set(TEVRAK_FIREBIRD_SERIES ${packaged_firebird_version})
  execute_process(COMMAND dpkg-query -W -f=\${Version} firebird-dev OUTPUT_VARIABLE firebird_dev_version)
  string(REGEX MATCH "^[0-9]+\\.[0-9]+\\.[0-9]+" TEVRAK_FIREBIRD_BUILT_FOR "${firebird_dev_version}")
  file(STRINGS /etc/os-release debian_release REGEX "^VERSION_ID=")
  string(REGEX REPLACE "^VERSION_ID=\"?([0-9]+)\"?$" "\\1" TEVRAK_DEBIAN_RELEASE "${debian_release}")
  file(STRINGS /etc/os-release debian_codename REGEX "^VERSION_CODENAME=")
  string(REGEX REPLACE "^VERSION_CODENAME=" "" TEVRAK_DEBIAN_CODENAME "${debian_codename}")
  if(TEVRAK_FIREBIRD_BUILT_FOR AND TEVRAK_DEBIAN_RELEASE MATCHES "^[0-9]+$")
    list(APPEND generators DEB)
  endif()
endif()

if(DEB IN_LIST generators)
  # Revision 1~deb<N>: Debian's own packaging of this version would sort above it, and the build
  # for a newer release above the build for an older one, so a release upgrade upgrades the package.
  set(TEVRAK_DEBIAN_REVISION 1~deb${TEVRAK_DEBIAN_RELEASE})
  set(TEVRAK_FIREBIRD_CONF /etc/firebird/${TEVRAK_FIREBIRD_SERIES}/firebird.conf)
  set(debian_out ${CMAKE_BINARY_DIR}/debian)
  foreach(file README.Debian changelog postinst)
    configure_file(${TEVRAK_PACKAGING_DIR}/debian/${file} ${debian_out}/${file} @ONLY)
  endforeach()
  # The modules' one settings file is the conffile /etc/tevrak/tevrak.conf, which a link beside
  # each module names: an administrator's changes survive upgrades, and purge removes it.
  file(WRITE ${debian_out}/conffiles "/etc/tevrak/tevrak.conf\n")
  file(CREATE_LINK /etc/tevrak/tevrak.conf ${debian_out}/tevrak.conf SYMBOLIC)
  install(FILES ${TEVRAK_PACKAGING_DIR}/tevrak.conf DESTINATION /etc/tevrak COMPONENT debian EXCLUDE_FROM_ALL)
  foreach(folder ${TEVRAK_UDF_DIR} ${TEVRAK_UDR_DIR})
    install(FILES ${debian_out}/tevrak.conf DESTINATION ${folder} COMPONENT debian EXCLUDE_FROM_ALL)
  endforeach()
  add_custom_command(OUTPUT ${debian_out}/changelog.Debian.gz
    COMMAND gzip -9n -c ${debian_out}/changelog > ${debian_out}/changelog.Debian.gz
    DEPENDS ${debian_out}/changelog VERBATIM)
  add_custom_target(tevrak_debian_changelog ALL DEPENDS ${debian_out}/changelog.Debian.gz)
  install(FILES ${debian_out}/README.Debian ${debian_out}/changelog.Debian.gz
    ${TEVRAK_PACKAGING_DIR}/debian/copyright
    DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)

  set(CPACK_DEBIAN_PACKAGE_NAME tevrak)
  set(CPACK_DEBIAN_PACKAGE_RELEASE ${TEVRAK_DEBIAN_REVISION})
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
  set(CPACK_DEBIAN_PACKAGE_SECTION database)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "firebird${TEVRAK_FIREBIRD_SERIES}-server-core (>= ${TEVRAK_FIREBIRD_BUILT_FOR}~)")
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "firebird${TEVRAK_FIREBIRD_SERIES}-server")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${debian_out}/postinst ${debian_out}/conffiles)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
endif()

set(CPACK_GENERATOR ${generators})
set(CPACK_PACKAGE_NAME tevrak)
set(CPACK_PACKAGE_VENDOR "Tevrak developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "calendar, clock, text and output functions for Firebird SQL")
# The long description in lines of at most 80 characters, as Debian's tools show it.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Tevrak is a library of thirteen functions that a Firebird server loads and SQL"
  "calls as scalar functions: calendar arithmetic on dates kept as integers"
  "YYYYMMDD, the clock as integers, two text results, SaveLog (appends a line to a"
  "file on the server) and SendData (hands a text to a program such as"
  "tevrak-receive, which prints it)."
  ""
  "This package holds the UDR module, which needs no setting, the legacy UDF"
  "module, which the server loads only where its firebird.conf allows the UDF"
  "folder, the scripts that declare the functions, and tevrak-receive.")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_PACKAGE_FILE_NAME ${TEVRAK_ARCHIVE_NAME})
set(CPACK_PROJECT_CONFIG_FILE ${TEVRAK_PACKAGING_DIR}/generator.cmake)
include(CPack)
