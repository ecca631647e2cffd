# Runs the host over a script on a fresh machine and compares its transcript
# with the expected one.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/machine)
set(ENV{KV_MACHINE_DIR} ${WORK}/machine)
# A script's SNMP agent (snmpd on a free loopback port) keeps its files here
# and is stopped after the run, whatever became of the host.
set(ENV{KV_AGENT_DIR} ${WORK}/agent)
execute_process(COMMAND ${HOST} ${LIBRARY} ${SCRIPT}
                OUTPUT_FILE ${WORK}/transcript.txt RESULT_VARIABLE rc)
if(EXISTS ${WORK}/agent/snmpd.pid)
  file(STRINGS ${WORK}/agent/snmpd.pid agent_pid LIMIT_COUNT 1)
  # Only while that process id is still the agent's.
  if(agent_pid MATCHES "^[0-9]+$")
    execute_process(COMMAND ps -p ${agent_pid} -o comm= OUTPUT_VARIABLE agent_program
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(agent_program STREQUAL "snmpd")
      execute_process(COMMAND kill ${agent_pid} OUTPUT_QUIET ERROR_QUIET)
    endif()
  endif()
endif()
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "host failed (${rc}); transcript in ${WORK}/transcript.txt")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/transcript.txt ${EXPECTED}
                RESULT_VARIABLE differ)
if(differ)
  file(READ ${WORK}/transcript.txt got)
  message(FATAL_ERROR "transcript differs from ${EXPECTED}:\n${got}")
endif()
