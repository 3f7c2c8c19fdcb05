# icv_loadable_module_link(TARGET MAP): the link rules every shared object that a framework
# loads shares (the conversion modules and the gconv modules): it exports exactly what the
# version script MAP lists, keeps only the sections its entry points reach, and leaves no
# symbol undefined.
function(icv_loadable_module_link target map)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${map}")
    target_link_options(${target} PRIVATE "-Wl,--version-script=${map}" -Wl,--gc-sections)
    # clang links its sanitizer runtimes into executables only, so a sanitized module
    # leaves their symbols to the program that loads it.
    if(NOT (ICV_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang"))
        target_link_options(${target} PRIVATE "-Wl,--no-undefined")
    endif()
endfunction()
