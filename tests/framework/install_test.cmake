# Installs the build into a staging directory and uses the installation as another
# project would: the installed icvconv with its default module directory, a CMake project
# with find_package(icv), and a compiler given the flags of pkg-config.
#   -DBUILD_DIR=... -DSTAGE=... -DCONSUMER_SOURCE=... -DSAMPLE=... -DREFERENCE=...
#   -DC_COMPILER=... -DPREFIX=... (the configured install prefix)
#   -DCONSUMER_FLAGS=... (compiler flags the consumers need, such as sanitizers)
cmake_minimum_required(VERSION 3.25)

include("${CMAKE_CURRENT_LIST_DIR}/../support/run_command.cmake")

file(REMOVE_RECURSE "${STAGE}")
# DESTDIR rather than --prefix: the whole installation lands below STAGE, and finding
# everything there shows that it works wherever it is moved to.
run(${CMAKE_COMMAND} -E env "DESTDIR=${STAGE}" ${CMAKE_COMMAND} --install "${BUILD_DIR}")
set(root "${STAGE}${PREFIX}")
# A plain install writes nothing outside its prefix (the plug-in's fixed path once was).
file(GLOB_RECURSE installed LIST_DIRECTORIES false "${STAGE}/*")
foreach(file IN LISTS installed)
    if(NOT file MATCHES "^${root}/")
        message(FATAL_ERROR "installed outside the prefix ${PREFIX}: ${file}")
    endif()
endforeach()
set(no_override ${CMAKE_COMMAND} -E env --unset=ICV_MODULE_DIR)

# The license, named in the package files and installed with the documentation.
file(GLOB_RECURSE license_files "${root}/share/doc/*/LICENSE")
file(GLOB_RECURSE installed_pc "${root}/*/icv.pc")
file(GLOB_RECURSE installed_config "${root}/*/icvConfig.cmake")
file(READ "${installed_pc}" pc_text)
file(READ "${installed_config}" config_text)
if(NOT license_files OR NOT pc_text MATCHES "\nLicense: MIT\n"
   OR NOT config_text MATCHES "set\\(icv_LICENSE \"MIT\"\\)")
    message(FATAL_ERROR "the license is missing from the installation or its package files")
endif()

# man finds the page from the program's place on PATH.
find_program(man man)
if(man)
    run(${CMAKE_COMMAND} -E env --unset=MANPATH "PATH=${root}/bin:$ENV{PATH}" ${man} -w icvconv)
    if(NOT run_output STREQUAL "${root}/share/man/man1/icvconv.1\n")
        message(FATAL_ERROR "man finds no installed page for icvconv: ${run_output}")
    endif()
endif()

run(${no_override} "${root}/bin/icvconv" -l)
if(NOT run_output MATCHES "UTF-8 -> ISO2022-KR\n")
    message(FATAL_ERROR "installed icvconv -l lists no UTF-8 module:\n${run_output}")
endif()
run(${no_override} "${root}/bin/icvconv" -f UTF-8 -t ISO-2022-KR -o "${STAGE}/sample.out"
    "${SAMPLE}")
file(SHA256 "${STAGE}/sample.out" converted)
file(SHA256 "${REFERENCE}" expected)
if(NOT converted STREQUAL expected)
    message(FATAL_ERROR "installed icvconv converts the sample differently")
endif()

set(hangul_ga "1B2429430E30210F\n")
run(${CMAKE_COMMAND} -S "${CONSUMER_SOURCE}" -B "${STAGE}/consumer-build"
    "-DCMAKE_PREFIX_PATH=${root}" "-DCMAKE_C_COMPILER=${C_COMPILER}"
    "-DCMAKE_C_FLAGS=${CONSUMER_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${CONSUMER_FLAGS}")
run(${CMAKE_COMMAND} --build "${STAGE}/consumer-build")
run(${no_override} "${STAGE}/consumer-build/consumer")
if(NOT run_output STREQUAL hangul_ga)
    message(FATAL_ERROR "consumer built with find_package printed: ${run_output}")
endif()

file(GLOB_RECURSE pc_files "${root}/*/icv.pc")
list(GET pc_files 0 pc_file)
get_filename_component(pc_dir "${pc_file}" DIRECTORY)
run(${CMAKE_COMMAND} -E env "PKG_CONFIG_PATH=${pc_dir}" pkg-config --cflags --libs icv)
separate_arguments(pc_flags UNIX_COMMAND "${run_output}")
run(${CMAKE_COMMAND} -E env "PKG_CONFIG_PATH=${pc_dir}" pkg-config --variable=libdir icv)
string(STRIP "${run_output}" libdir)
separate_arguments(consumer_flags UNIX_COMMAND "${CONSUMER_FLAGS}")
run("${C_COMPILER}" ${consumer_flags} "${CONSUMER_SOURCE}/consumer.c" ${pc_flags}
    "-Wl,-rpath,${libdir}"
    -o "${STAGE}/consumer-pkg-config")
run(${no_override} "${STAGE}/consumer-pkg-config")
if(NOT run_output STREQUAL hangul_ga)
    message(FATAL_ERROR "consumer built with pkg-config printed: ${run_output}")
endif()
