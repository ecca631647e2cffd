# Runs two simulated machines against each other: kvrundll over BETA's
# script (in the background) and over ALPHA's, each on its own fresh
# machine, with the folder of their endpoint mapper and signals shared;
# each transcript is compared with its hand-written .expected.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/alpha ${WORK}/beta ${WORK}/rpc)
set(ENV{KV_RPC_DIR} ${WORK}/rpc)
string(REPLACE ";" "' '" args "${ARGS}")
execute_process(
  COMMAND sh -c "KV_MACHINE_DIR='${WORK}/beta' '${HOST}' '${args}' '${DATA}/beta.script' \
> '${WORK}/beta.txt' 2> '${WORK}/beta.err' & beta=$!; \
KV_MACHINE_DIR='${WORK}/alpha' '${HOST}' '${args}' '${DATA}/alpha.script' \
> '${WORK}/alpha.txt' 2> '${WORK}/alpha.err'; alpha=$?; wait $beta; beta=$?; \
[ $alpha -eq 0 ] && [ $beta -eq 0 ]"
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "a machine failed (${rc}); transcripts and errors in ${WORK}")
endif()
foreach(machine alpha beta)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/${machine}.txt
                          ${DATA}/${machine}.expected RESULT_VARIABLE differ)
  if(differ)
    file(READ ${WORK}/${machine}.txt got)
    message(FATAL_ERROR "${machine}'s transcript differs from ${DATA}/${machine}.expected:\n${got}")
  endif()
endforeach()
