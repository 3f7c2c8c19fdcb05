# Installs the gconv package with dpkg into a scratch root, as a distribution installs it,
# converts there with glibc's iconv and no GCONV_PATH, then removes the package and checks
# that glibc's gconv folder, its cache included, is as it was and that glibc's own
# converters work. The root holds copies of iconv, iconvconfig, dpkg and the programs dpkg
# runs, with the libraries they load, of glibc's gconv folder and of the status of the
# packages the gconv package depends on; everything that changes it runs inside it (chroot
# as root, else in a user namespace), never on the machine's own folders.
#   -DBUILD_DIR=... -DSTAGE=... -DGCONV_DIR=... (glibc's gconv folder below /usr)
#   -DSAMPLE=... -DREFERENCE=...
cmake_minimum_required(VERSION 3.25)

set(root "${STAGE}/root")
set(gconv "/usr/${GCONV_DIR}")
set(names "")
foreach(encoding ISO-2022-KR EUC-KR CP949)
    foreach(suffix "" -REPLACE -HEX -RESTORE -TRANSLIT)
        list(APPEND names "${encoding}-ICV${suffix}")
    endforeach()
endforeach()

function(skip reason)
    message(STATUS "Skipped (no scratch root): ${reason}")
endfunction()

include("${CMAKE_CURRENT_LIST_DIR}/../support/run_command.cmake")

# in_root([QUIET] COMMAND...): run(), inside the root, with nothing of this environment
# (no GCONV_PATH, no locale); shows the command and, unless QUIET, its output.
function(in_root)
    cmake_parse_arguments(ARG "QUIET" "" "" ${ARGN})
    list(JOIN ARG_UNPARSED_ARGUMENTS " " shown)
    message(STATUS "root# ${shown}")
    run(env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin ${enter} "${root}" ${ARG_UNPARSED_ARGUMENTS})
    if(NOT ARG_QUIET AND run_output)
        message(STATUS "${run_output}")
    endif()
    set(run_output "${run_output}" PARENT_SCOPE)
endfunction()

# copy_into_root(PATH...): each file, and each library its program loads, at its own path
# in the root.
function(copy_into_root)
    foreach(path IN LISTS ARGN)
        set(files "${path}")
        execute_process(COMMAND ldd "${path}" OUTPUT_VARIABLE libraries ERROR_QUIET)
        string(REGEX MATCHALL "/[^ \n]+ \\(0x" libraries "${libraries}")
        foreach(library IN LISTS libraries)
            string(REGEX REPLACE " \\(0x$" "" library "${library}")
            list(APPEND files "${library}")
        endforeach()
        foreach(file IN LISTS files)
            get_filename_component(folder "${root}${file}" DIRECTORY)
            file(MAKE_DIRECTORY "${folder}")
            file(COPY_FILE "${file}" "${root}${file}")
        endforeach()
    endforeach()
endfunction()

# folder_state(DIR VAR): every file below DIR with its checksum.
function(folder_state dir var)
    file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${dir}" "${dir}/*")
    list(SORT files)
    set(state "")
    foreach(file IN LISTS files)
        file(SHA256 "${dir}/${file}" sum)
        string(APPEND state "${sum} ${file}\n")
    endforeach()
    set(${var} "${state}" PARENT_SCOPE)
endfunction()

# expect_names(PRESENT|ABSENT what): iconv -l in the root lists every name, or none.
function(expect_names presence what)
    in_root(QUIET iconv -l)
    foreach(name IN LISTS names)
        string(REGEX MATCH "(^|[ ,\n])${name}//" listed "${run_output}")
        if(presence STREQUAL "PRESENT" AND NOT listed)
            message(FATAL_ERROR "${what}: iconv -l does not list ${name}")
        elseif(presence STREQUAL "ABSENT" AND listed)
            message(FATAL_ERROR "${what}: iconv -l still lists ${name}")
        endif()
    endforeach()
    string(REGEX MATCHALL "[^ ,\n]*-ICV[^ ,\n]*" listed "${run_output}")
    message(STATUS "${what}: iconv -l lists ${listed}")
endfunction()

# expect_same(FILE_IN_ROOT REFERENCE what)
function(expect_same converted reference what)
    file(SHA256 "${root}${converted}" got)
    file(SHA256 "${reference}" expected)
    if(NOT got STREQUAL expected)
        message(FATAL_ERROR "${what} converts the sample differently")
    endif()
endfunction()

if(NOT EXISTS "${gconv}/gconv-modules.cache")
    skip("glibc's gconv folder on this machine is not ${gconv}")
    return()
endif()
# chroot, which needs root (and its capability to change root), or else chroot as root of
# a user namespace of our own.
set(enter "")
set(refusals "")
foreach(way "chroot" "unshare;--map-root-user;chroot")
    execute_process(COMMAND ${way} / "${CMAKE_COMMAND}" -E true RESULT_VARIABLE result
                    ERROR_VARIABLE err)
    if(result EQUAL 0)
        set(enter ${way})
        break()
    endif()
    string(APPEND refusals " ${err}")
endforeach()
if(NOT enter)
    skip("neither chroot nor unshare is permitted here:${refusals}")
    return()
endif()
file(SHA256 "${gconv}/gconv-modules.cache" machine_cache)

file(REMOVE_RECURSE "${STAGE}")
run(cpack -G DEB -D CPACK_COMPONENTS_ALL=gconv -B "${STAGE}/packages"
    --config "${BUILD_DIR}/CPackConfig.cmake")
file(GLOB deb "${STAGE}/packages/icv-gconv_*.deb")
if(NOT deb)
    message(FATAL_ERROR "cpack made no icv-gconv package")
endif()

# The root, with the machine's layout of top folders (merged /usr or not). Its links are
# relative, so that none leads out of it from here.
foreach(top bin sbin lib lib32 lib64 libx32)
    if(IS_SYMLINK "/${top}")
        file(READ_SYMLINK "/${top}" target)
        string(REGEX REPLACE "^/+" "" target "${target}")
        file(MAKE_DIRECTORY "${root}/${target}")
        file(CREATE_LINK "${target}" "${root}/${top}" SYMBOLIC)
    endif()
endforeach()
set(programs /bin/sh)
foreach(program iconv iconvconfig dpkg dpkg-deb dpkg-split dpkg-query rm tar diff ldconfig
                start-stop-daemon)
    find_program(path "${program}" PATHS /usr/sbin /sbin NO_CACHE REQUIRED)
    list(APPEND programs "${path}")
    unset(path)
endforeach()
file(GLOB modules "${BUILD_DIR}/gconv/*.so")
copy_into_root(${programs} ${modules})
get_filename_component(gconv_parent "${root}${gconv}" DIRECTORY)
file(COPY "${gconv}" DESTINATION "${gconv_parent}")
file(MAKE_DIRECTORY "${root}/tmp" "${root}/var/log" "${root}/var/lib/dpkg/info"
     "${root}/var/lib/dpkg/updates" "${root}/var/lib/dpkg/triggers")
file(WRITE "${root}/var/lib/dpkg/available" "")
# The package's dependencies as this machine has them installed, with their file lists,
# so that dpkg also refuses any file of theirs (glibc's gconv-modules, say).
run(dpkg-deb -f "${deb}" Depends Architecture)
string(REGEX MATCH "Architecture: ([^\n]+)" arch "${run_output}")
set(arch "${CMAKE_MATCH_1}")
string(REGEX MATCH "Depends: ([^\n]+)" depends "${run_output}")
string(REGEX REPLACE "Depends: | *\\([^)]*\\)" "" depends "${CMAKE_MATCH_0}")
string(REPLACE "," ";" depends "${depends}")
set(status "")
foreach(dependency IN LISTS depends)
    string(STRIP "${dependency}" dependency)
    run(dpkg-query -W "-f=\${binary:Package}" "${dependency}:${arch}")
    set(installed_name "${run_output}")
    run(dpkg-query -s "${installed_name}")
    string(APPEND status "${run_output}\n")
    run(dpkg-query -L "${installed_name}")
    file(WRITE "${root}/var/lib/dpkg/info/${installed_name}.list" "${run_output}")
endforeach()
file(WRITE "${root}/var/lib/dpkg/status" "${status}")

file(COPY "${deb}" "${SAMPLE}" "${REFERENCE}" DESTINATION "${root}/tmp")
get_filename_component(deb_name "${deb}" NAME)
get_filename_component(sample_name "${SAMPLE}" NAME)
get_filename_component(reference_name "${REFERENCE}" NAME)
file(COPY_FILE "${root}${gconv}/gconv-modules.cache" "${STAGE}/glibc-cache")
folder_state("${root}${gconv}" before)
expect_names(ABSENT "before the package")

# Installed, every program reaches the names through glibc's cache.
in_root(dpkg -i "/tmp/${deb_name}")
in_root(dpkg-query -W "-f=\${Status}" icv-gconv)
if(NOT run_output STREQUAL "install ok installed")
    message(FATAL_ERROR "icv-gconv is not installed in the root: ${run_output}")
endif()
expect_names(PRESENT "installed")
in_root(iconv -f UTF-8 -t ISO-2022-KR-ICV -o /tmp/sample.out "/tmp/${sample_name}")
expect_same(/tmp/sample.out "${REFERENCE}" "iconv -t ISO-2022-KR-ICV")
in_root(iconv -f ISO-2022-KR-ICV -t UTF-8 -o /tmp/sample.back "/tmp/${reference_name}")
expect_same(/tmp/sample.back "${SAMPLE}" "iconv -f ISO-2022-KR-ICV")
# EUC-KR and CP949, whose configurations are files of their own: as glibc's own converters
# write the sample, and back.
foreach(encoding EUC-KR CP949)
    in_root(iconv -f UTF-8 -t ${encoding} -o /tmp/sample.glibc "/tmp/${sample_name}")
    in_root(iconv -f UTF-8 -t ${encoding}-ICV -o /tmp/sample.ours "/tmp/${sample_name}")
    file(SHA256 "${root}/tmp/sample.glibc" theirs)
    file(SHA256 "${root}/tmp/sample.ours" ours)
    if(NOT ours STREQUAL theirs)
        message(FATAL_ERROR "iconv -t ${encoding}-ICV converts the sample unlike glibc's ${encoding}")
    endif()
    in_root(iconv -f ${encoding}-ICV -t UTF-8 -o /tmp/sample.back /tmp/sample.ours)
    expect_same(/tmp/sample.back "${SAMPLE}" "iconv -f ${encoding}-ICV")
endforeach()

# An upgrade of the C library brings back the cache it ships, without the names: the
# package's trigger on glibc's folder rebuilds the cache once any package changes the
# folder (here one that adds a configuration of its own).
file(COPY_FILE "${STAGE}/glibc-cache" "${root}${gconv}/gconv-modules.cache")
expect_names(ABSENT "glibc's own cache put back")
set(neighbour "${STAGE}/neighbour")
file(WRITE "${neighbour}/${gconv}/gconv-modules.d/icv-test-neighbour.conf"
     "# Names nothing: a file in glibc's folder.\n")
file(WRITE "${neighbour}/DEBIAN/control" "Package: icv-test-neighbour
Version: 1
Architecture: all
Maintainer: The icv authors <icv@example.org>
Description: a package that adds a file to glibc's gconv folder
")
run(dpkg-deb --root-owner-group -b "${neighbour}" "${root}/tmp/neighbour.deb")
in_root(dpkg -i /tmp/neighbour.deb)
expect_names(PRESENT "after another package changed glibc's folder")
in_root(dpkg -r icv-test-neighbour)

# Purged, glibc's folder and cache are as they were, and glibc's converters work.
in_root(dpkg --purge icv-gconv)
file(READ "${root}/var/lib/dpkg/status" status)
if(status MATCHES "Package: icv-gconv\n")
    message(FATAL_ERROR "dpkg still knows icv-gconv in the root:\n${status}")
endif()
folder_state("${root}${gconv}" after)
if(NOT after STREQUAL before)
    message(FATAL_ERROR "removing the package left glibc's gconv folder changed:\n"
                        "before:\n${before}\nafter:\n${after}")
endif()
expect_names(ABSENT "removed")
in_root(iconv -f UTF-8 -t ISO-2022-KR -o /tmp/glibc.out "/tmp/${sample_name}")
in_root(iconv -f ISO-2022-KR -t UTF-8 -o /tmp/glibc.back /tmp/glibc.out)
expect_same(/tmp/glibc.back "${SAMPLE}" "glibc's ISO-2022-KR, there and back,")

file(SHA256 "${gconv}/gconv-modules.cache" machine_cache_after)
if(NOT machine_cache_after STREQUAL machine_cache)
    message(FATAL_ERROR "the machine's own glibc cache changed")
endif()
