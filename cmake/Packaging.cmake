# Debian packages from the install components (cpack -G DEB in the build directory):
#   icv           runtime: the library, the conversion modules, icvconv and its manual page
#   icv-dev       dev: headers, the CMake package and the pkg-config file
#   icv-translit  translit: the transliteration plug-in at its fixed system path
#   icv-gconv     gconv: the gconv modules in glibc's gconv folder, registered with glibc
# Included after every install rule, so that the components are known. The control files
# and documentation Debian wants are in cmake/debian/; its stage.cmake puts the
# documentation in place once CPack has staged the files.
set(ICV_PACKAGE_MAINTAINER "The icv authors <icv@example.org>" CACHE STRING
    "The Maintainer of the Debian packages: a name and a mail address")
set(icv_debian_dir "${CMAKE_SOURCE_DIR}/cmake/debian")

set(CPACK_PACKAGE_NAME icv)
set(CPACK_PACKAGE_VENDOR "The icv authors")
set(CPACK_PACKAGE_CONTACT "${ICV_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE "${CMAKE_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Rules with absolute destinations (the plug-in's) install below the staging directory,
# never into the packaging machine itself.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PRE_BUILD_SCRIPTS "${icv_debian_dir}/stage.cmake")

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
# stage.cmake strips the binaries and drops their debug symbols: CPack's debug-symbol
# packages (CPACK_DEBIAN_DEBUGINFO_PACKAGE, up to 3.25 at least) list the staging
# directory's absolute paths in their md5sums.

# Scripts mode 0755, every other control file 0644, as Debian's policy says.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
find_program(ICV_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(ICV_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
    message(STATUS "dpkg-shlibdeps not found (dpkg-dev): the Debian packages will lack "
                   "their dependencies on shared libraries")
endif()

# CPack takes each control file under its own name: one folder per package.
set(icv_control "${CMAKE_BINARY_DIR}/debian")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME icv)
# libicv.so.0: the shlibs file, through which the packages of programs linked with it
# depend on this package (CPack's own, CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS, is for all
# packages at once and warns about every module), and the trigger of the dynamic linker's
# cache.
get_target_property(icv_soversion icv SOVERSION)
file(CONFIGURE OUTPUT "${icv_control}/runtime/shlibs" CONTENT
     "libicv ${icv_soversion} ${CPACK_DEBIAN_RUNTIME_PACKAGE_NAME} (>= ${PROJECT_VERSION})\n")
configure_file("${icv_debian_dir}/runtime-triggers" "${icv_control}/runtime/triggers" COPYONLY)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA "${icv_control}/runtime/shlibs"
    "${icv_control}/runtime/triggers")
set(CPACK_DEBIAN_DEV_PACKAGE_NAME icv-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_TRANSLIT_PACKAGE_NAME icv-translit)
set(CPACK_DEBIAN_TRANSLIT_PACKAGE_ENHANCES "icv, icv-gconv")
# The gconv modules are whole converters of their own: they need the C library alone,
# and the plug-in for the TRANSLIT names.
set(CPACK_DEBIAN_GCONV_PACKAGE_NAME icv-gconv)
set(CPACK_DEBIAN_GCONV_PACKAGE_SUGGESTS icv-translit)
set(icv_gconv_folder "${CPACK_PACKAGING_INSTALL_PREFIX}/${ICV_GCONV_INSTALL_DIR}")
configure_file("${icv_debian_dir}/gconv-triggers.in" "${icv_control}/gconv/triggers" @ONLY)
configure_file("${icv_debian_dir}/gconv-postinst" "${icv_control}/gconv/postinst" COPYONLY)
configure_file("${icv_debian_dir}/gconv-postrm" "${icv_control}/gconv/postrm" COPYONLY)
set(CPACK_DEBIAN_GCONV_PACKAGE_CONTROL_EXTRA "${icv_control}/gconv/postinst"
    "${icv_control}/gconv/postrm" "${icv_control}/gconv/triggers")

# Each package's description, after the summary line (CPACK_PACKAGE_DESCRIPTION_SUMMARY).
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
"The conversion modules UTF-8%ISO2022-KR.so and ISO2022-KR%UTF-8.so convert
between UTF-8 and ISO-2022-KR (RFC 1557) as a stream, with a choice of what
becomes of invalid input and of characters ISO-2022-KR cannot represent;
UTF-8%EUC-KR.so, UTF-8%CP949.so and their reverses do the same for EUC-KR
and CP949 (Unified Hangul Code), and ISO2022-KR%EUC-KR.so and
EUC-KR%ISO2022-KR.so convert between ISO-2022-KR and EUC-KR directly.
This package also holds libicv, the library that loads them, and icvconv,
the command-line converter.")
set(CPACK_COMPONENT_DEV_DESCRIPTION
"Headers and package files to build with the icv library: icv/icv.h,
icv/icv_interface.h, the CMake package (find_package(icv)) and icv.pc.")
set(CPACK_COMPONENT_DEV_DEPENDS runtime)
set(CPACK_COMPONENT_TRANSLIT_DESCRIPTION
"Transliteration plug-in for characters that ISO-2022-KR cannot represent:
Hangul syllables outside KS X 1001 become composition sequences, letters
with marks their base letters, special spaces and dashes their nearest
KS X 1001 or ASCII form. The conversion modules load it when asked to
transliterate.")
set(CPACK_COMPONENT_GCONV_DESCRIPTION
"The icv converters for glibc's iconv(3) and iconv(1), under names of their
own: ISO-2022-KR-ICV, EUC-KR-ICV and CP949-ICV, each with its variants
-REPLACE, -HEX, -RESTORE and -TRANSLIT. The modules go into glibc's gconv
folder and are registered in its cache, so that every program reaches them
without GCONV_PATH.")

# Only the components this tree installs; nothing left in "Unspecified".
get_cmake_property(icv_components COMPONENTS)
set(CPACK_COMPONENTS_ALL "")
foreach(component runtime dev translit gconv)
    if(component IN_LIST icv_components)
        list(APPEND CPACK_COMPONENTS_ALL ${component})
    endif()
endforeach()
include(CPack)
