# SPDX-License-Identifier: MIT
# CHANGELOG.md is the one record of changes: its newest version must be the project's, and its
# newest release time is the time stamped on every file of the packages (SOURCE_DATE_EPOCH).
# A newest version headed "(unreleased)" is stamped with SOURCE_DATE_EPOCH, or else the time of
# the checkout's last commit, so that two builds of one commit still give the same bytes.
#   tevrak_read_changelog()   sets TEVRAK_RELEASE_EPOCH
#   tevrak_debian_changelog(OUT REVISION DISTRIBUTION)   writes it as a Debian changelog to OUT
#   tevrak_debian_news(SOURCE OUT REVISION DISTRIBUTION RELEASE)   writes the entries of SOURCE
#       (packaging/debian/NEWS) for that Debian release as a NEWS.Debian to OUT
set(TEVRAK_CHANGELOG ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TEVRAK_CHANGELOG})

# Seconds since 1970 (FORMAT +%s) or RFC 5322 (-R) of "YYYY-MM-DD HH:MM" in UTC, or of "@SECONDS".
function(tevrak_utc_time when format out)
  if(NOT when MATCHES "^@")
    set(when "${when} UTC")
  endif()
  execute_process(COMMAND date -u -d "${when}" ${format} OUTPUT_VARIABLE time
    OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${TEVRAK_CHANGELOG}: '${when}' is not a time YYYY-MM-DD HH:MM")
  endif()
  set(${out} "${time}" PARENT_SCOPE)
endfunction()

# The time of a version not released yet.
function(tevrak_unreleased_epoch out)
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(epoch $ENV{SOURCE_DATE_EPOCH})
  else()
    execute_process(COMMAND git -C ${PROJECT_SOURCE_DIR} log -1 --format=%ct
      OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  if(NOT epoch MATCHES "^[0-9]+$")
    message(FATAL_ERROR "${TEVRAK_CHANGELOG}: version ${PROJECT_VERSION} is unreleased; outside a git "
      "checkout, SOURCE_DATE_EPOCH gives the time its products carry")
  endif()
  set(${out} ${epoch} PARENT_SCOPE)
endfunction()

function(tevrak_read_changelog)
  file(STRINGS ${TEVRAK_CHANGELOG} headings REGEX "^## ")
  list(GET headings 0 newest)
  if(NOT newest MATCHES "^## ([0-9.]+) \\((unreleased|([0-9-]+) ([0-9:]+))\\)$")
    message(FATAL_ERROR "${TEVRAK_CHANGELOG}: '${newest}' is not '## VERSION (YYYY-MM-DD HH:MM)' or '## VERSION (unreleased)'")
  endif()
  if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "${TEVRAK_CHANGELOG}: the newest version is ${CMAKE_MATCH_1}, the project's ${PROJECT_VERSION}")
  endif()
  if(CMAKE_MATCH_2 STREQUAL "unreleased")
    tevrak_unreleased_epoch(epoch)
  else()
    tevrak_utc_time("${CMAKE_MATCH_2}" +%s epoch)
  endif()
  set(TEVRAK_RELEASE_EPOCH ${epoch} PARENT_SCOPE)
endfunction()

# The Debian entry line and trailer of the CHANGELOG.md heading TIME ("unreleased" or a time).
function(tevrak_debian_entry version time revision distribution entry trailer)
  # An unreleased version is built for the release as a released one is (a NEWS.Debian entry for
  # UNRELEASED is one lintian warns of), with the time its products carry.
  if(time STREQUAL "unreleased")
    set(time "@${TEVRAK_RELEASE_EPOCH}")
  endif()
  tevrak_utc_time("${time}" -R date)
  set(${entry} "tevrak (${version}-${revision}) ${distribution}; urgency=medium\n\n" PARENT_SCOPE)
  set(${trailer} "\n -- ${CPACK_PACKAGE_CONTACT}  ${date}\n\n" PARENT_SCOPE)
endfunction()

# Each "## VERSION (time)" section becomes an entry; its "- " items become "  * " items, and their
# continuation lines keep their place under the item's text.
function(tevrak_debian_changelog out revision distribution)
  file(STRINGS ${TEVRAK_CHANGELOG} lines)
  set(text "")
  set(trailer "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^## ([0-9.]+) \\((.+)\\)$")
      tevrak_debian_entry(${CMAKE_MATCH_1} "${CMAKE_MATCH_2}" ${revision} ${distribution} entry next)
      string(APPEND text "${trailer}${entry}")
      set(trailer "${next}")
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

# Each "## VERSION [RELEASE]" entry of SOURCE that serves this Debian release becomes an entry
# dated as that version is in CHANGELOG.md; its lines are copied as they stand, "#" lines left out.
function(tevrak_debian_news source out revision distribution release)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  file(STRINGS ${TEVRAK_CHANGELOG} headings REGEX "^## ")
  file(STRINGS ${source} lines)
  set(text "")
  set(trailer "")
  set(wanted OFF)
  set(emitted "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^## ([0-9.]+)( ([0-9]+))?$")
      set(version ${CMAKE_MATCH_1})
      set(wanted OFF)
      if(NOT CMAKE_MATCH_3 OR CMAKE_MATCH_3 STREQUAL release)
        set(wanted ON)
      endif()
      # A version's entries for every release and for this one make one entry: a second heading of
      # the version emitted last adds its text to it.
      if(wanted AND NOT version STREQUAL emitted)
        string(APPEND text "${trailer}")
        set(trailer "")
        set(emitted ${version})
        set(time "")
        foreach(heading IN LISTS headings)
          if(heading MATCHES "^## ${version} \\((.+)\\)$")
            set(time "${CMAKE_MATCH_1}")
          endif()
        endforeach()
        if(time STREQUAL "")
          message(FATAL_ERROR "${source}: version ${version} is not in ${TEVRAK_CHANGELOG}")
        endif()
        tevrak_debian_entry(${version} "${time}" ${revision} ${distribution} entry trailer)
        string(APPEND text "${entry}")
      endif()
    elseif(wanted AND NOT line MATCHES "^#")
      string(APPEND text "${line}\n")
    endif()
  endforeach()
  string(APPEND text "${trailer}")
  # An entry's text starts at its first line of text and ends at its last.
  string(REGEX REPLACE "\n\n\n+" "\n\n" text "${text}")
  string(REGEX REPLACE "(urgency=medium\n\n)\n+" "\\1" text "${text}")
  string(REGEX REPLACE "\n\n+( -- )" "\n\n\\1" text "${text}")
  string(REGEX REPLACE "\n\n+$" "\n" text "${text}")
  file(WRITE ${out} "${text}")
endfunction()
