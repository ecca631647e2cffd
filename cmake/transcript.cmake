# Runs the host over a script on a fresh machine and compares its transcript
# with the expected one.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/machine)
set(ENV{KV_MACHINE_DIR} ${WORK}/machine)
execute_process(COMMAND ${HOST} ${LIBRARY} ${SCRIPT}
                OUTPUT_FILE ${WORK}/transcript.txt RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "host failed (${rc}); transcript in ${WORK}/transcript.txt")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/transcript.txt ${EXPECTED}
                RESULT_VARIABLE differ)
if(differ)
  file(READ ${WORK}/transcript.txt got)
  message(FATAL_ERROR "transcript differs from ${EXPECTED}:\n${got}")
endif()
