# cmake -DBUILD=<folder> -DTARGET=<target> -DEXPECTED=<message|...> -P CompileFails.cmake: passes
# when building the target fails with every expected message.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} --target ${TARGET}
  RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT failed)
  message(FATAL_ERROR "${TARGET} was built, though its rows disagree with their bodies")
endif()
string(REPLACE "|" ";" expected "${EXPECTED}")
foreach(message IN LISTS expected)
  string(FIND "${output}" "${message}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "building ${TARGET} did not say \"${message}\":\n${output}")
  endif()
endforeach()
