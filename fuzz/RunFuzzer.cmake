# Runs one libFuzzer program for a fixed number of inputs from a fixed seed, so that its verdict
# is the same on every run. libFuzzer writes the inputs it finds into the first corpus directory
# it is given: that is a fresh directory under the build tree, and the committed corpus, given
# second, is only read. A crash leaves its input in the same directory.
#
#   cmake -DFUZZER=<program> -DCORPUS=<committed corpus> -DWORK=<scratch directory>
#         -DRUNS=<inputs> [-DSEED=<seed>] -P RunFuzzer.cmake
foreach(variable FUZZER CORPUS WORK RUNS)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "RunFuzzer.cmake needs -D${variable}=...")
    endif()
endforeach()
if(NOT DEFINED SEED)
    set(SEED 1)
endif()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/corpus")

# The comparisons libFuzzer records to steer its mutations hold addresses too: with address space
# layout randomisation they differ from run to run, and so would the inputs tried.
set(launcher)
find_program(SETARCH setarch)
if(SETARCH)
    execute_process(COMMAND "${SETARCH}" -R true RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
    if(status EQUAL 0)
        set(launcher "${SETARCH}" -R)
    endif()
endif()
if(NOT launcher)
    message(WARNING "Cannot turn off address space layout randomisation: the inputs tried will "
                    "differ from run to run")
endif()

# -reload=0: the corpus is not read again on a timer, which would make the run depend on time.
execute_process(
    COMMAND ${launcher} "${FUZZER}" -seed=${SEED} -runs=${RUNS} -reload=0 -timeout=60
            -print_final_stats=1 "-artifact_prefix=${WORK}/" "${WORK}/corpus" "${CORPUS}"
    WORKING_DIRECTORY "${WORK}"
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${FUZZER} failed (${result}); the input that failed is in ${WORK}")
endif()
