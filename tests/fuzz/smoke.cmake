# One fuzz smoke run (cmake -P): replays the target's regression inputs, then fuzzes a fixed
# number of executions with a fixed seed from a fresh copy of the committed corpus. New inputs
# go to an empty directory of their own, so the copy stays as committed and the next run starts
# from the same place. Address-space randomisation is turned off for the run (setarch -R):
# coverage of the runtime depends on where its region lies, and with it what libFuzzer keeps.
#
# Variables: BINARY TARGET SEED RUNS CORPUS REGRESSIONS OPTIONS_FILE WORK.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/new ${WORK}/findings)
set(corpus_copy ${WORK}/corpus)
if(EXISTS ${CORPUS})
  file(COPY ${CORPUS}/ DESTINATION ${corpus_copy})
else()
  file(MAKE_DIRECTORY ${corpus_copy})
endif()

set(options -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 -reload=0
    -artifact_prefix=${WORK}/findings/)
if(EXISTS ${OPTIONS_FILE})
  file(STRINGS ${OPTIONS_FILE} lines)
  foreach(line ${lines})
    # Child processes (-fork) share out their work by time: not for a run that must repeat.
    if(line MATCHES "^-" AND NOT line MATCHES "^-(fork|jobs|workers)=")
      list(APPEND options ${line})
    endif()
  endforeach()
endif()

set(launcher)
find_program(SETARCH setarch)
if(SETARCH)
  execute_process(COMMAND ${SETARCH} -R true RESULT_VARIABLE setarch_rc OUTPUT_QUIET ERROR_QUIET)
  if(setarch_rc EQUAL 0)
    set(launcher ${SETARCH} -R)
  endif()
endif()
if(NOT launcher)
  message(WARNING "setarch -R is not available: this run may not repeat the previous one exactly")
endif()

file(GLOB regressions ${REGRESSIONS}/*)
if(regressions)
  execute_process(COMMAND ${launcher} ${BINARY} ${options} ${regressions}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message("${out}")
    message(FATAL_ERROR "fuzz ${TARGET}: a regression input fails")
  endif()
endif()

execute_process(COMMAND ${launcher} ${BINARY} ${options} -seed=${SEED} -runs=${RUNS}
                        ${WORK}/new ${corpus_copy}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
file(WRITE ${WORK}/fuzz.log "${out}")
if(NOT rc EQUAL 0)
  string(LENGTH "${out}" n)
  if(n GREATER 6000)
    math(EXPR from "${n} - 6000")
    string(SUBSTRING "${out}" ${from} 6000 out)
  endif()
  message("${out}")
  message(FATAL_ERROR "fuzz ${TARGET}: FINDING (exit ${rc}); inputs in ${WORK}/findings")
endif()

string(REGEX MATCH "stat::number_of_executed_units: ([0-9]+)" _ "${out}")
set(executed ${CMAKE_MATCH_1})
string(REGEX MATCHALL "cov: [0-9]+ ft: [0-9]+" progress "${out}")
list(GET progress -1 last)
# The names of the kept inputs are the hashes of their bytes: one digest of them all says
# whether two runs kept the same inputs.
file(GLOB kept RELATIVE ${WORK}/new ${WORK}/new/*)
list(SORT kept)
list(LENGTH kept kept_count)
string(SHA1 digest "${kept}")
string(SUBSTRING ${digest} 0 12 digest)
set(summary "fuzz ${TARGET}: seed ${SEED}, ${executed} executions, ${last}, ${kept_count} new inputs (digest ${digest}), no findings")
file(WRITE ${WORK}/summary.txt "${summary}\n")
message("${summary}")
