# Runs one golden scenario: copies its folder into a fresh working folder, feeds script.txt
# to column-sim script there and compares the output with expected.txt byte for byte.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(GLOB inputs ${DIR}/*)
foreach(f ${inputs})
  get_filename_component(n ${f} NAME)
  if(NOT n STREQUAL "expected.txt")
    file(COPY ${f} DESTINATION ${WORK})
  endif()
endforeach()
execute_process(COMMAND ${SIM} script script.txt WORKING_DIRECTORY ${WORK}
                OUTPUT_FILE ${WORK}/actual.txt ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "column-sim exited with ${rc}: ${err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/actual.txt ${DIR}/expected.txt
                RESULT_VARIABLE diff)
if(NOT diff EQUAL 0)
  execute_process(COMMAND diff -u ${DIR}/expected.txt ${WORK}/actual.txt)
  message(FATAL_ERROR "output differs from expected.txt (actual output in ${WORK}/actual.txt)")
endif()
