# Runs the sample data generator into WORK and compares its output with the committed DATA:
# every file byte for byte, except "res.pakz", whose entries are compared after extraction
# (the archive itself carries the time of writing).
file(REMOVE_RECURSE "${WORK}")
execute_process(COMMAND "${GENERATOR}" "${WORK}/data" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the generator failed: ${result}")
endif()

file(GLOB_RECURSE committed RELATIVE "${DATA}" "${DATA}/*")
file(GLOB_RECURSE generated RELATIVE "${WORK}/data" "${WORK}/data/*")
list(SORT committed)
list(SORT generated)
if(NOT committed STREQUAL generated)
    message(FATAL_ERROR "examples/data lists\n  ${committed}\nbut the generator writes\n  "
                        "${generated}\nRegenerate it: qres-sample-data examples/data")
endif()

set(stale "")
foreach(name IN LISTS committed)
    if(name MATCHES "(^|/)res\\.pakz$")
        file(ARCHIVE_EXTRACT INPUT "${DATA}/${name}" DESTINATION "${WORK}/committed-pakz/${name}")
        file(ARCHIVE_EXTRACT INPUT "${WORK}/data/${name}"
             DESTINATION "${WORK}/generated-pakz/${name}")
        file(GLOB entries RELATIVE "${WORK}/generated-pakz/${name}"
             "${WORK}/generated-pakz/${name}/*")
        file(GLOB committedEntries RELATIVE "${WORK}/committed-pakz/${name}"
             "${WORK}/committed-pakz/${name}/*")
        list(SORT entries)
        list(SORT committedEntries)
        if(NOT entries STREQUAL committedEntries)
            list(APPEND stale "${name}")
            continue()
        endif()
        foreach(entry IN LISTS entries)
            execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files
                                    "${WORK}/committed-pakz/${name}/${entry}"
                                    "${WORK}/generated-pakz/${name}/${entry}"
                            RESULT_VARIABLE different)
            if(different)
                list(APPEND stale "${name}:${entry}")
            endif()
        endforeach()
    else()
        execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${DATA}/${name}"
                                "${WORK}/data/${name}"
                        RESULT_VARIABLE different)
        if(different)
            list(APPEND stale "${name}")
        endif()
    endif()
endforeach()
if(stale)
    message(FATAL_ERROR "examples/data differs from the generator's output in: ${stale}\n"
                        "Regenerate it: qres-sample-data examples/data")
endif()
message(STATUS "examples/data matches the generator's output")
