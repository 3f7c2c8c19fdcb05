# Debian packages from the install components (cpack -G DEB in the build directory):
#   icv           runtime: the library, the conversion modules, icvconv and its manual page
#   icv-dev       dev: headers, the CMake package and the pkg-config file
#   icv-translit  translit: the transliteration plug-in at its fixed system path
#   icv-gconv     gconv: the bridge that lets the platform's iconv use the modules
# Included after every install rule, so that the components are known.
set(CPACK_PACKAGE_NAME icv)
set(CPACK_PACKAGE_VENDOR "The icv authors")
set(CPACK_PACKAGE_CONTACT "The icv authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE "${CMAKE_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Rules with absolute destinations (the plug-in's) install below the staging directory,
# never into the packaging machine itself.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
find_program(ICV_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(ICV_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME icv)
set(CPACK_DEBIAN_DEV_PACKAGE_NAME icv-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_TRANSLIT_PACKAGE_NAME icv-translit)
set(CPACK_DEBIAN_TRANSLIT_PACKAGE_ENHANCES icv)
set(CPACK_DEBIAN_GCONV_PACKAGE_NAME icv-gconv)

set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
    "UTF-8 and ISO-2022-KR conversion modules, the icv library and icvconv")
set(CPACK_COMPONENT_DEV_DESCRIPTION "Headers and package files to build with the icv library")
set(CPACK_COMPONENT_DEV_DEPENDS runtime)
set(CPACK_COMPONENT_TRANSLIT_DESCRIPTION
    "Transliteration plug-in for characters that ISO-2022-KR cannot represent")
set(CPACK_COMPONENT_GCONV_DESCRIPTION "Makes the icv conversion modules available to iconv(3)")
set(CPACK_COMPONENT_GCONV_DEPENDS runtime)

# Only the components this tree installs; nothing left in "Unspecified".
get_cmake_property(icv_components COMPONENTS)
set(CPACK_COMPONENTS_ALL "")
foreach(component runtime dev translit gconv)
    if(component IN_LIST icv_components)
        list(APPEND CPACK_COMPONENTS_ALL ${component})
    endif()
endforeach()
include(CPack)
