# Installs the build into a fresh prefix and checks the logger's systemd user unit there: it
# names the program where this install put it, and systemd-analyze (when there) accepts it; the
# documentation is there with the broker's example file.
# -DBUILD=<build tree> -DWORK=<scratch folder>
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${WORK}/prefix
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the install failed: ${status}")
endif()
set(unit ${WORK}/prefix/share/systemd/user/column-logger.service)
file(READ ${unit} text)
# It writes the log the controller reads in its standard working folder.
string(FIND "${text}" "\nExecStart=${WORK}/prefix/bin/column-logger --log %h/.local/share/column-controller/keeper.log\n" at)
if(at LESS 0)
  message(FATAL_ERROR "the unit does not start ${WORK}/prefix/bin/column-logger:\n${text}")
endif()
if(NOT EXISTS ${WORK}/prefix/bin/column-logger)
  message(FATAL_ERROR "column-logger is not installed beside the other programs")
endif()
foreach(doc README.md mqtt.conf.example)
  if(NOT EXISTS ${WORK}/prefix/share/doc/column-controller/${doc})
    message(FATAL_ERROR "${doc} is not installed with the documentation")
  endif()
endforeach()
find_program(ANALYZE systemd-analyze)
if(ANALYZE)
  execute_process(COMMAND ${ANALYZE} verify ${unit} RESULT_VARIABLE status ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "systemd-analyze refuses the unit: ${err}")
  endif()
endif()
file(REMOVE_RECURSE ${WORK})
