# Compares the symbols a module defines in its dynamic symbol table with a list: the entry
# points every module exports (EXPECTED, a file) and the descriptors of its own encodings
# (DESCRIPTORS).
find_program(NM nm REQUIRED)
execute_process(COMMAND ${NM} -D --defined-only --format=posix ${MODULE}
                OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "nm failed on ${MODULE}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${listing}")
set(found "")
foreach(line IN LISTS lines)
    string(REGEX REPLACE " .*" "" name "${line}")
    list(APPEND found "${name}")
endforeach()
list(SORT found)
file(STRINGS ${EXPECTED} expected)
list(APPEND expected ${DESCRIPTORS})
list(SORT expected)
if(NOT found STREQUAL expected)
    message(FATAL_ERROR "exported symbols differ\n  expected: ${expected}\n  found:    ${found}")
endif()
message(STATUS "exports: ${found}")
