# SPDX-License-Identifier: MIT
# The Debian packages of this Debian release, from the one build: for each Firebird series of
# packaging/debian/series a package firebird<series>-tevrak with that server's two modules, so
# that the series install side by side as their servers do; tevrak-common with what they share;
# and tevrak, the transitional package that moves an installation of the one package of 1.0.0
# to the package of a series the machine has. The modules' settings are the conffile
# /etc/tevrak/tevrak.conf of tevrak-common, linked beside each module.
set(debian_dir ${TEVRAK_PACKAGING_DIR}/debian)
set(debian_out ${CMAKE_BINARY_DIR}/debian)
file(STRINGS /etc/os-release os_release REGEX "^VERSION_(ID|CODENAME)=")
string(REGEX REPLACE ".*VERSION_ID=\"?([0-9]+)\"?.*" "\\1" TEVRAK_DEBIAN_RELEASE "${os_release}")
string(REGEX REPLACE ".*VERSION_CODENAME=([a-z]+).*" "\\1" TEVRAK_DEBIAN_CODENAME "${os_release}")
file(STRINGS ${debian_dir}/series series_rows REGEX "^${TEVRAK_DEBIAN_RELEASE} ")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${debian_dir}/series)
string(REGEX REPLACE "^[0-9]+ +" "" series_list "${series_rows}")
string(REGEX REPLACE " +" ";" series_list "${series_list}")
if(NOT series_list)
  message(FATAL_ERROR "${debian_dir}/series names no Firebird series for Debian ${TEVRAK_DEBIAN_RELEASE}")
endif()
list(GET series_list 0 default_series)
if(NOT default_series STREQUAL packaged_firebird_version)
  message(FATAL_ERROR "${debian_dir}/series gives Firebird ${default_series} first for Debian "
    "${TEVRAK_DEBIAN_RELEASE}, but its firebird-dev is ${packaged_firebird_version}'s")
endif()

# Revision 1~deb<N>: Debian's own packaging of this version would sort above it, and the build
# for a newer release above the build for an older one, so a release upgrade upgrades the package.
set(TEVRAK_DEBIAN_REVISION 1~deb${TEVRAK_DEBIAN_RELEASE})
set(debian_version ${PROJECT_VERSION}-${TEVRAK_DEBIAN_REVISION})
# Every package of 1.0.0's one package "tevrak" replaces and breaks it: its files move here.
set(old_package "tevrak (<< 1.1.0~)")
if(TEVRAK_DEBIAN_RELEASE LESS 13)
  set(unit_dir /lib/systemd/system)
else()
  set(unit_dir /usr/lib/systemd/system)
endif()

# Every package's copyright, Debian changelog and NEWS.Debian.
tevrak_debian_changelog(${debian_out}/changelog ${TEVRAK_DEBIAN_REVISION} ${TEVRAK_DEBIAN_CODENAME})
tevrak_debian_news(${debian_dir}/NEWS ${debian_out}/NEWS.Debian ${TEVRAK_DEBIAN_REVISION} ${TEVRAK_DEBIAN_CODENAME}
  ${TEVRAK_DEBIAN_RELEASE})
# gzip -n: no name and no time in the file.
function(tevrak_gzip source output)
  add_custom_command(OUTPUT ${output} COMMAND gzip -9n -c ${source} > ${output} DEPENDS ${source} VERBATIM)
endfunction()
tevrak_gzip(${debian_out}/changelog ${debian_out}/changelog.Debian.gz)
tevrak_gzip(${debian_out}/NEWS.Debian ${debian_out}/NEWS.Debian.gz)
tevrak_gzip(${PROJECT_SOURCE_DIR}/CHANGELOG.md ${debian_out}/changelog.gz)
add_custom_target(tevrak_debian_changelogs ALL
  DEPENDS ${debian_out}/changelog.Debian.gz ${debian_out}/NEWS.Debian.gz ${debian_out}/changelog.gz)
function(tevrak_debian_docs package component)
  install(FILES ${debian_dir}/copyright ${debian_out}/changelog.Debian.gz ${debian_out}/NEWS.Debian.gz
    DESTINATION share/doc/${package} COMPONENT ${component} EXCLUDE_FROM_ALL)
endfunction()

# Descriptions: CPack indents each line and writes an empty one as " .".
set(summary "Tevrak functions for Firebird SQL")
string(JOIN "\n" about
  "Tevrak is a library of thirteen functions that a Firebird server loads and"
  "SQL calls as scalar functions: calendar arithmetic on dates kept as integers"
  "YYYYMMDD, the clock as integers, two text results, SaveLog (appends a line"
  "to a file on the server) and SendData (hands a text to a program such as"
  "tevrak-receive, which prints it)."
  "")

# tevrak-common: the declarations, the receiver and its unit, the settings, SaveLog's folder
# /var/log/tevrak (made by its postinst for the server's account) with its logrotate rule, the
# docs (README.md with docs/, which it links to) and the manual pages.
set(conf ${debian_out}/tevrak.conf)
file(READ ${TEVRAK_PACKAGING_DIR}/tevrak.conf conf_text)
file(WRITE ${conf} "${conf_text}#\n# The Debian packages set it for new installs (see README.Debian):\nSaveLogAccess = Restrict /var/log/tevrak\n")
file(WRITE ${debian_out}/conffiles "/etc/tevrak/tevrak.conf\n/etc/logrotate.d/tevrak-common\n")
foreach(script postinst prerm postrm triggers)
  configure_file(${debian_dir}/common-${script} ${debian_out}/${script} COPYONLY)
endforeach()
install(FILES ${conf} DESTINATION /etc/tevrak COMPONENT common EXCLUDE_FROM_ALL)
install(FILES ${debian_dir}/logrotate DESTINATION /etc/logrotate.d RENAME tevrak-common COMPONENT common EXCLUDE_FROM_ALL)
install(FILES sql/tevrak.sql sql/tevrak_udr.sql sql/tevrak_udr_legacy_nulls.sql DESTINATION share/tevrak COMPONENT common EXCLUDE_FROM_ALL)
install(TARGETS tevrak-receive RUNTIME DESTINATION bin COMPONENT common EXCLUDE_FROM_ALL)
install(FILES ${TEVRAK_RECEIVE_MANUAL}.gz DESTINATION share/man/man1 COMPONENT common EXCLUDE_FROM_ALL)
install(FILES ${TEVRAK_CONF_MANUAL}.gz DESTINATION share/man/man5 COMPONENT common EXCLUDE_FROM_ALL)
install(FILES ${debian_dir}/tevrak-receive@.service DESTINATION ${unit_dir} COMPONENT common EXCLUDE_FROM_ALL)
install(FILES ${debian_out}/README.Debian README.md ${debian_out}/changelog.gz
  DESTINATION share/doc/tevrak-common COMPONENT common EXCLUDE_FROM_ALL)
install(DIRECTORY docs DESTINATION share/doc/tevrak-common COMPONENT common EXCLUDE_FROM_ALL)
tevrak_debian_docs(tevrak-common common)
set(CPACK_DEBIAN_COMMON_PACKAGE_NAME tevrak-common)
set(CPACK_DEBIAN_COMMON_DESCRIPTION "${summary}: declarations, receiver, settings\n${about}\nThis package holds the scripts that declare the functions, tevrak-receive\nand its systemd unit, and the modules' settings /etc/tevrak/tevrak.conf. The\nmodules come in firebird<series>-tevrak, one package for each server series.")
set(CPACK_DEBIAN_COMMON_PACKAGE_REPLACES ${old_package})
set(CPACK_DEBIAN_COMMON_PACKAGE_BREAKS ${old_package})
set(CPACK_DEBIAN_COMMON_PACKAGE_CONTROL_EXTRA ${debian_out}/conffiles ${debian_out}/postinst ${debian_out}/prerm
  ${debian_out}/postrm ${debian_out}/triggers)

# firebird<series>-tevrak: the modules in the server's UDF/ and plugins/udr/, and a link named
# tevrak.conf beside each.
file(CREATE_LINK /etc/tevrak/tevrak.conf ${debian_out}/tevrak.conf.link SYMBOLIC)
set(CPACK_TEVRAK_DEBIAN_COMPONENTS common transitional)
set(series_packages "")
foreach(series IN LISTS series_list)
  string(REPLACE "." "_" component firebird${series})
  string(TOUPPER ${component} COMPONENT)
  set(package firebird${series}-tevrak)
  list(APPEND CPACK_TEVRAK_DEBIAN_COMPONENTS ${component})
  list(APPEND series_packages ${package})
  set(folder lib/${CMAKE_LIBRARY_ARCHITECTURE}/firebird/${series})
  install(TARGETS tevrak LIBRARY DESTINATION ${folder}/UDF COMPONENT ${component} EXCLUDE_FROM_ALL)
  install(TARGETS tevrak_udr LIBRARY DESTINATION ${folder}/plugins/udr COMPONENT ${component} EXCLUDE_FROM_ALL)
  foreach(module_folder UDF plugins/udr)
    install(FILES ${debian_out}/tevrak.conf.link DESTINATION ${folder}/${module_folder}
      RENAME tevrak.conf COMPONENT ${component} EXCLUDE_FROM_ALL)
  endforeach()
  tevrak_debian_docs(${package} ${component})

  set(TEVRAK_PACKAGE ${package})
  set(TEVRAK_FIREBIRD_CONF /etc/firebird/${series}/firebird.conf)
  configure_file(${debian_dir}/series-postinst ${debian_out}/${package}/postinst @ONLY)
  # The floor: the firebird-dev built against, or this release's own version of the series.
  if(series STREQUAL packaged_firebird_version)
    execute_process(COMMAND dpkg-query -W -f=\${Version} firebird-dev OUTPUT_VARIABLE floor)
  else()
    execute_process(COMMAND apt-cache show --no-all-versions firebird${series}-server-core
      OUTPUT_VARIABLE floor ERROR_QUIET)
    string(REGEX REPLACE ".*\nVersion: ([^\n]+).*" "\\1" floor "\n${floor}")
  endif()
  set(server firebird${series}-server-core)
  if(floor MATCHES "^([0-9]+\\.[0-9]+\\.[0-9]+)")
    set(server "${server} (>= ${CMAKE_MATCH_1}~)")
  endif()
  set(CPACK_DEBIAN_${COMPONENT}_PACKAGE_NAME ${package})
  set(CPACK_DEBIAN_${COMPONENT}_PACKAGE_DEPENDS "${server}, tevrak-common (= ${debian_version})")
  set(CPACK_DEBIAN_${COMPONENT}_PACKAGE_SUGGESTS firebird${series}-server)
  set(CPACK_DEBIAN_${COMPONENT}_PACKAGE_REPLACES ${old_package})
  set(CPACK_DEBIAN_${COMPONENT}_PACKAGE_BREAKS ${old_package})
  set(CPACK_DEBIAN_${COMPONENT}_PACKAGE_CONTROL_EXTRA ${debian_out}/${package}/postinst)
  set(CPACK_DEBIAN_${COMPONENT}_DESCRIPTION "${summary}: the modules for Firebird ${series}\n${about}\nThis package holds the two modules for the Firebird ${series} server: the UDR\nmodule, which needs no setting, and the legacy UDF module, which the server\nloads only where its firebird.conf allows the UDF folder.")
endforeach()
string(REPLACE ";" ", " series_names "${series_packages}")
configure_file(${debian_dir}/README.Debian ${debian_out}/README.Debian @ONLY)

# tevrak: empty but for its docs; depending on a series' package, it brings the new packages in
# on an upgrade, after which it can be removed. It must never bring a server series the machine
# lacks: the dependency is any one series' package, and apt keeps one that is installed (that of
# 1.1.0's tevrak, whichever series it was) or else takes the first, the oldest series, 3.0, which
# every 1.0.0 machine has, since 1.0.0 was a Firebird 3.0 package.
set(series_ascending ${series_list})
list(SORT series_ascending COMPARE NATURAL)
set(any_series "")
foreach(series IN LISTS series_ascending)
  list(APPEND any_series "firebird${series}-tevrak (= ${debian_version})")
endforeach()
string(REPLACE ";" " | " any_series "${any_series}")
string(REPLACE ";" " or " series_choice "${series_packages}")
tevrak_debian_docs(tevrak transitional)
set(CPACK_DEBIAN_TRANSITIONAL_PACKAGE_NAME tevrak)
set(CPACK_DEBIAN_TRANSITIONAL_PACKAGE_DEPENDS "${any_series}")
set(CPACK_DEBIAN_TRANSITIONAL_PACKAGE_SECTION oldlibs)
set(CPACK_DEBIAN_TRANSITIONAL_DESCRIPTION "transitional package for ${series_choice}\nThis is a transitional package: it brings in the package of the Firebird\nseries the machine has, which holds what it held. It can be removed safely.")

# The architecture built for, which a cross build's is not this machine's.
execute_process(COMMAND dpkg-architecture --host-type ${CMAKE_LIBRARY_ARCHITECTURE} --query DEB_HOST_ARCH
  OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${TEVRAK_DEBIAN_REVISION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION database)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
