# Run by CPack (CPACK_PRE_BUILD_SCRIPTS) on the staged files of the packages before it
# makes them: adds to every Debian package the files Debian wants in its documentation
# folder and a plain installation has no use for, the copyright file (from LICENSE) and
# the changelog; compresses the manual pages and strips the binaries (their debug symbols
# dropped), as Debian installs them.
cmake_policy(VERSION 3.25)
if(NOT CPACK_GENERATOR STREQUAL "DEB")
    return()
endif()

find_program(icv_gzip gzip REQUIRED)
find_program(icv_strip strip REQUIRED)
# gzip -9n: the best compression, and neither name nor time in the header, so that the
# same files make the same package.
function(icv_gzip_file source destination)
    execute_process(COMMAND "${icv_gzip}" -9n -c "${source}" OUTPUT_FILE "${destination}"
                    RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "gzip ${source} failed")
    endif()
endfunction()

# The copyright file in Debian's machine-readable form, its license text that of LICENSE.
file(STRINGS "${CPACK_RESOURCE_FILE_LICENSE}" license_lines)
set(license_text "")
set(copyright "")
foreach(line IN LISTS license_lines)
    if(line MATCHES "^Copyright \\(c\\) (.*)$")
        set(copyright "${CMAKE_MATCH_1}")
    endif()
    if(line STREQUAL "")
        set(line ".")
    endif()
    string(APPEND license_text "\n ${line}")
endforeach()
list(GET license_lines 0 license_name)
string(REGEX REPLACE " License$" "" license_name "${license_name}")
if(NOT copyright)
    message(FATAL_ERROR "${CPACK_RESOURCE_FILE_LICENSE} names no copyright holder")
endif()
set(copyright_file
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${CPACK_PACKAGE_NAME}

Files: *
Copyright: ${copyright}
License: ${license_name}${license_text}
")

set(file_mode OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(folder_mode ${file_mode} OWNER_EXECUTE GROUP_EXECUTE WORLD_EXECUTE)

# /usr/share/doc/PACKAGE of the package staged in ROOT: the copyright file, which carries
# the license (so no second copy beside it), and the changelog. Modes set, whatever the
# umask of the packaging shell.
function(icv_add_documentation root package)
    set(doc "${root}${CPACK_PACKAGING_INSTALL_PREFIX}/share/doc/${package}")
    file(MAKE_DIRECTORY "${doc}")
    file(WRITE "${doc}/copyright" "${copyright_file}")
    file(REMOVE "${doc}/LICENSE")
    icv_gzip_file("${CMAKE_CURRENT_LIST_DIR}/changelog" "${doc}/changelog.gz")
    file(CHMOD "${doc}" PERMISSIONS ${folder_mode})
    file(CHMOD "${doc}/copyright" "${doc}/changelog.gz" PERMISSIONS ${file_mode})
endfunction()

# Every ELF file staged in ROOT, whichever rule installed it, loses the sections Debian's
# own packaging drops.
function(icv_strip_binaries root)
    file(GLOB_RECURSE staged LIST_DIRECTORIES false "${root}/*")
    foreach(file IN LISTS staged)
        if(IS_SYMLINK "${file}")
            continue()
        endif()
        file(READ "${file}" magic LIMIT 4 HEX)
        if(NOT magic STREQUAL "7f454c46")
            continue()
        endif()
        execute_process(COMMAND "${icv_strip}" --strip-unneeded --remove-section=.comment
                                --remove-section=.note "${file}"
                        RESULT_VARIABLE result)
        if(NOT result EQUAL 0)
            message(FATAL_ERROR "strip ${file} failed")
        endif()
    endforeach()
endfunction()

function(icv_compress_manual_pages root)
    file(GLOB_RECURSE pages "${root}${CPACK_PACKAGING_INSTALL_PREFIX}/share/man/*.[1-9]")
    foreach(page IN LISTS pages)
        icv_gzip_file("${page}" "${page}.gz")
        file(CHMOD "${page}.gz" PERMISSIONS ${file_mode})
        file(REMOVE "${page}")
    endforeach()
endfunction()

foreach(component IN LISTS CPACK_COMPONENTS_ALL)
    set(root "${CPACK_TEMPORARY_DIRECTORY}/${component}")
    if(IS_DIRECTORY "${root}")
        string(TOUPPER "${component}" upper)
        icv_add_documentation("${root}" "${CPACK_DEBIAN_${upper}_PACKAGE_NAME}")
        icv_strip_binaries("${root}")
        icv_compress_manual_pages("${root}")
    endif()
endforeach()
