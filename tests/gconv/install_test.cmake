# Installs the gconv component alone into a staging directory and converts the sample with
# glibc's iconv through the installed modules and each installed configuration: the
# gconv-modules file beside them, and the file for glibc's gconv-modules.d, which names
# them by their full path (read here as the gconv-modules file of another folder).
#   -DBUILD_DIR=... -DSTAGE=... -DLIBDIR=... (relative) -DSAMPLE=... -DREFERENCE=...
#   -DPRELOAD=... (a sanitizer runtime the modules need first in the program, or empty)
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${STAGE}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --component gconv
                        --prefix "${STAGE}"
                RESULT_VARIABLE result ERROR_VARIABLE err)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "installing the gconv component failed: ${err}")
endif()

set(dir "${STAGE}/${LIBDIR}/gconv")
file(GLOB installed RELATIVE "${dir}" "${dir}/*")
list(SORT installed)
set(expected gconv-modules icv-iso2022kr-utf8.so icv-iso2022kr.conf icv-utf8-iso2022kr.so)
if(NOT installed STREQUAL expected)
    message(FATAL_ERROR "the gconv component installed [${installed}] in ${dir}")
endif()
file(GLOB_RECURSE everything RELATIVE "${STAGE}" "${STAGE}/*")
list(LENGTH everything count)
if(NOT count EQUAL 4)
    message(FATAL_ERROR "the gconv component installed more than its folder: ${everything}")
endif()

file(MAKE_DIRECTORY "${STAGE}/elsewhere")
file(COPY_FILE "${dir}/icv-iso2022kr.conf" "${STAGE}/elsewhere/gconv-modules")
file(SHA256 "${REFERENCE}" reference)
foreach(gconv_dir "${dir}" "${STAGE}/elsewhere")
    set(env GCONV_PATH=${gconv_dir})
    if(PRELOAD)
        list(APPEND env LD_PRELOAD=${PRELOAD} ASAN_OPTIONS=detect_leaks=0)
    endif()
    file(REMOVE "${STAGE}/sample.out")
    execute_process(COMMAND ${CMAKE_COMMAND} -E env ${env}
                            /usr/bin/iconv -f UTF-8 -t ISO-2022-KR-ICV -o "${STAGE}/sample.out"
                            "${SAMPLE}"
                    RESULT_VARIABLE result ERROR_VARIABLE err)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "iconv with GCONV_PATH=${gconv_dir} failed: ${err}")
    endif()
    file(SHA256 "${STAGE}/sample.out" converted)
    if(NOT converted STREQUAL reference)
        message(FATAL_ERROR "iconv with GCONV_PATH=${gconv_dir} converts the sample differently")
    endif()
endforeach()
