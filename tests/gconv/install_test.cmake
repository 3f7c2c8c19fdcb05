# Installs the gconv component alone below a prefix, as the README's command does, and
# converts the sample with glibc's iconv through what it installed, named by GCONV_PATH
# as the README says: the modules, and their configuration in the folder's gconv-modules.d
# (with module names relative to the folder, as glibc's own folder needs them).
#   -DBUILD_DIR=... -DSTAGE=... -DGCONV_DIR=... (below the prefix) -DSAMPLE=... -DREFERENCE=...
#   -DPRELOAD=... (a sanitizer runtime the modules need first in the program, or empty)
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${STAGE}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --component gconv
                        --prefix "${STAGE}"
                RESULT_VARIABLE result ERROR_VARIABLE err)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "installing the gconv component failed: ${err}")
endif()

set(dir "${STAGE}/${GCONV_DIR}")
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE "${STAGE}" "${STAGE}/*")
list(SORT installed)
set(expected "${GCONV_DIR}/gconv-modules.d/icv-cp949.conf"
    "${GCONV_DIR}/gconv-modules.d/icv-euckr.conf" "${GCONV_DIR}/gconv-modules.d/icv-iso2022kr.conf"
    "${GCONV_DIR}/icv-cp949-utf8.so" "${GCONV_DIR}/icv-euckr-utf8.so"
    "${GCONV_DIR}/icv-iso2022kr-utf8.so" "${GCONV_DIR}/icv-utf8-cp949.so"
    "${GCONV_DIR}/icv-utf8-euckr.so" "${GCONV_DIR}/icv-utf8-iso2022kr.so")
if(NOT installed STREQUAL expected)
    message(FATAL_ERROR "the gconv component installed [${installed}], not [${expected}]")
endif()

set(env GCONV_PATH=${dir})
if(PRELOAD)
    list(APPEND env LD_PRELOAD=${PRELOAD} ASAN_OPTIONS=detect_leaks=0)
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${env}
                        /usr/bin/iconv -f UTF-8 -t ISO-2022-KR-ICV -o "${STAGE}/sample.out"
                        "${SAMPLE}"
                RESULT_VARIABLE result ERROR_VARIABLE err)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "iconv with GCONV_PATH=${dir} failed: ${err}")
endif()
file(SHA256 "${STAGE}/sample.out" converted)
file(SHA256 "${REFERENCE}" reference)
if(NOT converted STREQUAL reference)
    message(FATAL_ERROR "iconv with GCONV_PATH=${dir} converts the sample differently")
endif()

# EUC-KR's configuration, in gconv-modules.d, reached the same way: there and back.
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${env}
                        /usr/bin/iconv -f UTF-8 -t EUC-KR-ICV -o "${STAGE}/sample.euckr" "${SAMPLE}"
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${env}
                        /usr/bin/iconv -f EUC-KR-ICV -t UTF-8 -o "${STAGE}/sample.back"
                        "${STAGE}/sample.euckr"
                COMMAND_ERROR_IS_FATAL ANY)
file(SHA256 "${STAGE}/sample.back" back)
file(SHA256 "${SAMPLE}" sample)
if(NOT back STREQUAL sample)
    message(FATAL_ERROR "iconv with GCONV_PATH=${dir} gives the sample back differently from EUC-KR-ICV")
endif()
