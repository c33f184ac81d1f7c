# cmake -DGENERATED=<folder> -DCOMMITTED=<folder> -P CheckScripts.cmake: fails, naming the way
# to mend it, when a committed SQL script differs from the one generated from the export table.
set(differing "")
file(GLOB scripts RELATIVE "${GENERATED}" "${GENERATED}/*.sql")
foreach(script IN LISTS scripts)
  set(committed "")
  if(EXISTS "${COMMITTED}/${script}")
    file(READ "${COMMITTED}/${script}" committed)
  endif()
  file(READ "${GENERATED}/${script}" generated)
  if(NOT generated STREQUAL committed)
    string(APPEND differing " sql/${script}")
  endif()
endforeach()
if(differing)
  message(FATAL_ERROR "${differing} differ from what boundary/exports.table gives (${GENERATED}); "
    "`cmake --build <build folder> --target tevrak_write_sql` writes them")
endif()
