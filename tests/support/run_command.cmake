# For the tests that are CMake scripts (cmake -P): run(COMMAND...) runs a command that must
# succeed and leaves its standard output in run_output. It runs in RUN_DIRECTORY when the
# script sets one, else in the directory the script was started in.
function(run)
    set(directory "${RUN_DIRECTORY}")
    if(NOT directory)
        set(directory "${CMAKE_CURRENT_BINARY_DIR}")
    endif()
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out
                    ERROR_VARIABLE err WORKING_DIRECTORY "${directory}")
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "failed (${result}): ${ARGN}\n${out}\n${err}")
    endif()
    set(run_output "${out}" PARENT_SCOPE)
endfunction()
