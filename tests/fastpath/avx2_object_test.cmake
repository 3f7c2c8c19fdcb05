# Fails where the AVX2 variant of the fast path gives a symbol that other objects may link to
# (an inline function of a header, say) AVX2 or BMI code: the linker keeps one copy of each
# such function for the whole module, and a copy built for AVX2 would then run on every CPU.
# Its entry points alone may hold such code: the mangled names that ENTRY (a regular
# expression) matches.
#
#   cmake -DNM=nm -DOBJDUMP=objdump -DOBJECTS=a.o;b.o -DENTRY=regex -P avx2_object_test.cmake
cmake_minimum_required(VERSION 3.20)

foreach(object IN LISTS OBJECTS)
    if(object MATCHES "variant_avx2\\.cpp\\.o(bj)?$")
        set(avx2_object "${object}")
    endif()
endforeach()
if(NOT avx2_object)
    message(FATAL_ERROR "no AVX2 object among ${OBJECTS}")
endif()

execute_process(COMMAND "${NM}" --defined-only --extern-only "${avx2_object}"
                OUTPUT_VARIABLE symbols RESULT_VARIABLE nm_result)
execute_process(COMMAND "${OBJDUMP}" -d --no-show-raw-insn "${avx2_object}"
                OUTPUT_VARIABLE dump RESULT_VARIABLE objdump_result)
if(NOT nm_result EQUAL 0 OR NOT objdump_result EQUAL 0)
    message(FATAL_ERROR "nm or objdump failed on ${avx2_object}")
endif()

string(REGEX MATCHALL "[0-9a-f]+ [TW] [^\n]+" defined "${symbols}")
set(shared "")
foreach(entry IN LISTS defined)
    string(REGEX REPLACE "^[0-9a-f]+ [TW] " "" name "${entry}")
    if(NOT name MATCHES "${ENTRY}")
        list(APPEND shared "${name}")
    endif()
endforeach()

set(offending "")
string(REPLACE "\n" ";" lines "${dump}")
set(function "")
foreach(line IN LISTS lines)
    if(line MATCHES "^[0-9a-f]+ <([^>]+)>:$")
        set(function "${CMAKE_MATCH_1}")
    elseif(line MATCHES "\t(v[a-z0-9]+|andn|bextr|blsi|blsmsk|blsr|bzhi|lzcnt|mulx|pdep|pext|rorx|sarx|shlx|shrx|tzcnt) "
           AND function IN_LIST shared)
        list(APPEND offending "${function}")
    endif()
endforeach()
list(REMOVE_DUPLICATES offending)
if(offending)
    message(FATAL_ERROR "AVX2 or BMI code in functions that other objects share: ${offending}")
endif()
list(LENGTH shared count)
message(STATUS "${avx2_object}: ${count} shared functions, none with AVX2 or BMI code")
