# cmake -DGENERATED=<folder> -DCOMMITTED=<folder> -P CheckScripts.cmake: fails, naming the way
# to mend it, when a committed SQL script differs from the one generated from the export table.
foreach(script tevrak.sql tevrak_udr.sql)
  file(READ "${GENERATED}/${script}" generated)
  file(READ "${COMMITTED}/${script}" committed)
  if(NOT generated STREQUAL committed)
    message(FATAL_ERROR "sql/${script} differs from what boundary/exports.table gives (${GENERATED}/${script}); "
      "`cmake --build <build folder> --target tevrak_write_sql` writes it")
  endif()
endforeach()
