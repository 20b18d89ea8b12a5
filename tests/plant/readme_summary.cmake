# The README's dry run, done as it says: the demo's settings in a fresh folder, then
# `column-sim plant --type liquid --trace trace.csv`. Its summary must be the README's, line for
# line, so the README never shows a run the simulator no longer gives.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(COPY ${SETTINGS} DESTINATION ${WORK})
execute_process(COMMAND ${SIM} plant --type liquid --trace trace.csv
                WORKING_DIRECTORY ${WORK} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "column-sim plant exited with ${rc}: ${err}")
endif()

# The summary is the fenced block after "Read the summary:", indented by three spaces.
file(READ ${README} readme)
string(FIND "${readme}" "Read the summary:" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the README has no \"Read the summary:\"")
endif()
string(SUBSTRING "${readme}" ${at} -1 rest)
string(REGEX MATCH "\n   ```\n(.*)" block "${rest}")
string(FIND "${CMAKE_MATCH_1}" "   ```" end)
string(SUBSTRING "${CMAKE_MATCH_1}" 0 ${end} block)
string(REGEX REPLACE "(^|\n)   " "\\1" expected "${block}")

if(NOT out STREQUAL expected)
  message(FATAL_ERROR "the README's summary:\n${expected}\nthe run's:\n${out}")
endif()
