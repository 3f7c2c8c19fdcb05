# Makes the Debian packages of the build with cpack, inspects them, unpacks them into a
# staging directory (never into the machine) and converts the sample with what they hold.
# (tests/gconv/package_root_test.cmake installs the gconv package into a scratch root.)
#   -DBUILD_DIR=... -DSTAGE=... -DSAMPLE=... -DREFERENCE=... -DPLUGIN_PATH=...
#   -DGCONV_DIR=... (glibc's gconv folder below /usr) -DLICENSE=... -DVERSION=...
cmake_minimum_required(VERSION 3.25)

set(RUN_DIRECTORY "${BUILD_DIR}")
include("${CMAKE_CURRENT_LIST_DIR}/../support/run_command.cmake")

file(REMOVE_RECURSE "${STAGE}")
file(MAKE_DIRECTORY "${STAGE}")
set(plugin_was_there FALSE)
if(EXISTS "${PLUGIN_PATH}")
    set(plugin_was_there TRUE)
endif()
run(cpack -G DEB -B "${STAGE}" --config "${BUILD_DIR}/CPackConfig.cmake")
if(NOT plugin_was_there AND EXISTS "${PLUGIN_PATH}")
    message(FATAL_ERROR "packaging installed ${PLUGIN_PATH} into the machine")
endif()

# package name -> files it must hold (as dpkg-deb -c lists them) and must not.
set(icv_holds "./usr/bin/icvconv" "./usr/lib/libicv.so.0" "./usr/share/man/man1/icvconv.1.gz")
foreach(pair "UTF-8%ISO2022-KR" "ISO2022-KR%UTF-8" "UTF-8%EUC-KR" "EUC-KR%UTF-8" "UTF-8%CP949"
             "CP949%UTF-8" "ISO2022-KR%EUC-KR" "EUC-KR%ISO2022-KR")
    list(APPEND icv_holds "./usr/lib/icv/modules/${pair}.so")
endforeach()
set(icv_lacks "./usr/include/" "./usr/lib/libicv.so " "/iconv/" "icvconv.1\n" "/LICENSE")
set(icv-dev_holds "./usr/include/icv/icv.h" "./usr/include/icv/icv_interface.h"
    "./usr/lib/libicv.so " "./usr/lib/pkgconfig/icv.pc" "./usr/lib/cmake/icv/icvConfig.cmake")
set(icv-dev_lacks "./usr/bin/" "/modules/" "libicv.so.0.")
string(REGEX REPLACE "^/" "./" plugin_entry "${PLUGIN_PATH}")
set(icv-translit_holds "${plugin_entry}")
set(icv-translit_lacks "./usr/bin/" "./usr/include/" "libicv")
set(gconv_entry "./usr/${GCONV_DIR}")
set(icv-gconv_holds "${gconv_entry}/icv-utf8-iso2022kr.so" "${gconv_entry}/icv-iso2022kr-utf8.so"
    "${gconv_entry}/gconv-modules.d/icv-iso2022kr.conf")
# Above all no gconv-modules file: in glibc's folder, that is the C library's.
set(icv-gconv_lacks "./usr/bin/" "./usr/include/" "libicv" "/modules/" "/gconv-modules\n")
foreach(package icv icv-dev icv-translit icv-gconv)
    file(GLOB deb "${STAGE}/${package}_*.deb")
    if(NOT deb)
        message(FATAL_ERROR "cpack made no package ${package}")
    endif()
    run(dpkg-deb -f "${deb}" Package)
    if(NOT run_output STREQUAL "${package}\n")
        message(FATAL_ERROR "${deb} is the package ${run_output}")
    endif()
    run(dpkg-deb -c "${deb}")
    set(listing "${run_output}")
    # What Debian wants of every package.
    list(APPEND ${package}_holds "./usr/share/doc/${package}/copyright"
         "./usr/share/doc/${package}/changelog.gz")
    foreach(entry IN LISTS ${package}_holds)
        string(FIND "${listing}" "${entry}" at)
        if(at EQUAL -1)
            message(FATAL_ERROR "${package} lacks ${entry}:\n${listing}")
        endif()
    endforeach()
    foreach(entry IN LISTS ${package}_lacks)
        string(FIND "${listing}" "${entry}" at)
        if(NOT at EQUAL -1)
            message(FATAL_ERROR "${package} holds ${entry}:\n${listing}")
        endif()
    endforeach()
    if(listing MATCHES "/usr/local/")
        message(FATAL_ERROR "${package} installs below /usr/local:\n${listing}")
    endif()
    run(dpkg -x "${deb}" "${STAGE}/root")
endforeach()
run(dpkg-deb -f "${STAGE}/icv-dev_0.1.0_amd64.deb" Depends)
if(NOT run_output MATCHES "^icv \\(= ")
    message(FATAL_ERROR "icv-dev does not depend on its icv: ${run_output}")
endif()
# The gconv modules are converters of their own: the C library is all they need.
run(dpkg-deb -f "${STAGE}/icv-gconv_0.1.0_amd64.deb" Depends)
if(run_output MATCHES "(^|, )icv[ ,(]")
    message(FATAL_ERROR "icv-gconv depends on the icv package: ${run_output}")
endif()
# Packages of programs linked with libicv.so.0 depend on icv through its shlibs file.
run(dpkg-deb -I "${STAGE}/icv_0.1.0_amd64.deb" shlibs)
if(NOT run_output STREQUAL "libicv 0 icv (>= ${VERSION})\n")
    message(FATAL_ERROR "icv's shlibs file is not libicv 0 icv (>= ${VERSION}): ${run_output}")
endif()

# The copyright file carries the license's text, and the changelog's last entry is this
# version's.
file(STRINGS "${LICENSE}" license_lines)
file(READ "${STAGE}/root/usr/share/doc/icv/copyright" copyright)
foreach(line IN LISTS license_lines)
    string(FIND "${copyright}" "\n ${line}\n" at)
    if(line AND at EQUAL -1)
        message(FATAL_ERROR "the copyright file lacks the license's line ${line}:\n${copyright}")
    endif()
endforeach()
run(gzip -dc "${STAGE}/root/usr/share/doc/icv-gconv/changelog.gz")
if(NOT run_output MATCHES "^icv \\(${VERSION}\\) ")
    message(FATAL_ERROR "the changelog's last entry is not version ${VERSION}: ${run_output}")
endif()

# The unpacked program finds its library and modules beside it.
set(no_override ${CMAKE_COMMAND} -E env --unset=ICV_MODULE_DIR)
run(${no_override} "${STAGE}/root/usr/bin/icvconv" -f UTF-8 -t ISO-2022-KR
    -o "${STAGE}/sample.out" "${SAMPLE}")
file(SHA256 "${STAGE}/sample.out" converted)
file(SHA256 "${REFERENCE}" expected)
if(NOT converted STREQUAL expected)
    message(FATAL_ERROR "the unpacked icvconv converts the sample differently")
endif()
# And the Korean family's: the reference to EUC-KR directly, then to UTF-8, is the sample.
run(${no_override} "${STAGE}/root/usr/bin/icvconv" -f ISO-2022-KR -t EUC-KR
    -o "${STAGE}/sample.euc-kr" "${REFERENCE}")
run(${no_override} "${STAGE}/root/usr/bin/icvconv" -f EUC-KR -t UTF-8
    -o "${STAGE}/sample.utf-8" "${STAGE}/sample.euc-kr")
file(SHA256 "${STAGE}/sample.utf-8" converted)
file(SHA256 "${SAMPLE}" expected)
if(NOT converted STREQUAL expected)
    message(FATAL_ERROR "the unpacked icvconv does not bring the sample back through EUC-KR")
endif()
run(${no_override} "${STAGE}/root/usr/bin/icvconv" -V)
if(NOT run_output MATCHES "License: MIT")
    message(FATAL_ERROR "icvconv -V names no license: ${run_output}")
endif()
