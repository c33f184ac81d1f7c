# CHANGELOG.md is the one record of changes: its newest version must be the project's, and its
# newest release time is the time stamped on every file of the packages (SOURCE_DATE_EPOCH).
#   tevrak_read_changelog()   sets TEVRAK_RELEASE_EPOCH and TEVRAK_RELEASE_DAY (YYYY-MM-DD)
#   tevrak_debian_changelog(OUT REVISION DISTRIBUTION)   writes it as a Debian changelog to OUT
set(TEVRAK_CHANGELOG ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TEVRAK_CHANGELOG})

# Seconds since 1970 (FORMAT +%s) or RFC 5322 (-R) of "YYYY-MM-DD HH:MM" in UTC.
function(tevrak_utc_time when format out)
  execute_process(COMMAND date -u -d "${when} UTC" ${format} OUTPUT_VARIABLE time
    OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${TEVRAK_CHANGELOG}: '${when}' is not a time YYYY-MM-DD HH:MM")
  endif()
  set(${out} "${time}" PARENT_SCOPE)
endfunction()

function(tevrak_read_changelog)
  file(STRINGS ${TEVRAK_CHANGELOG} headings REGEX "^## ")
  list(GET headings 0 newest)
  if(NOT newest MATCHES "^## ([0-9.]+) \\(([0-9-]+) ([0-9:]+)\\)$")
    message(FATAL_ERROR "${TEVRAK_CHANGELOG}: '${newest}' is not '## VERSION (YYYY-MM-DD HH:MM)'")
  endif()
  if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "${TEVRAK_CHANGELOG}: the newest version is ${CMAKE_MATCH_1}, the project's ${PROJECT_VERSION}")
  endif()
  set(TEVRAK_RELEASE_DAY ${CMAKE_MATCH_2} PARENT_SCOPE)
  tevrak_utc_time("${CMAKE_MATCH_2} ${CMAKE_MATCH_3}" +%s epoch)
  set(TEVRAK_RELEASE_EPOCH ${epoch} PARENT_SCOPE)
endfunction()

# Each "## VERSION (time)" section becomes an entry; its "- " items become "  * " items, and their
# continuation lines keep their place under the item's text.
function(tevrak_debian_changelog out revision distribution)
  file(STRINGS ${TEVRAK_CHANGELOG} lines)
  set(text "")
  set(trailer "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^## ([0-9.]+) \\((.+)\\)$")
      tevrak_utc_time("${CMAKE_MATCH_2}" -R date)
      string(APPEND text "${trailer}tevrak (${CMAKE_MATCH_1}-${revision}) ${distribution}; urgency=medium\n\n")
      set(trailer "\n -- ${CPACK_PACKAGE_CONTACT}  ${date}\n\n")
    elseif(trailer STREQUAL "")
      continue()  # the file's own heading and introduction
    elseif(line MATCHES "^- (.*)$")
      string(APPEND text "  * ${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^  (.*)$")
      string(APPEND text "    ${CMAKE_MATCH_1}\n")
    elseif(NOT line STREQUAL "")
      message(FATAL_ERROR "${TEVRAK_CHANGELOG}: cannot read the line '${line}'")
    endif()
  endforeach()
  string(REGEX REPLACE "\n\n$" "\n" trailer "${trailer}")
  file(WRITE ${out} "${text}${trailer}")
endfunction()
