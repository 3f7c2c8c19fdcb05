# Make reads a % in a target's file name as a pattern, so a module target is built under
# its plain target name in ICV_MODULE_TARGET_DIR, and each link copies it to the FROM%TO.so
# name that the framework looks for.
set(ICV_MODULE_TARGET_DIR "${CMAKE_BINARY_DIR}/module_targets")

# icv_module_file_name(TARGET DIRECTORY STEM): after each link, DIRECTORY/STEM.so is a copy
# of the module TARGET.
function(icv_module_file_name target directory stem)
    set(file "${directory}/${stem}.so")
    set_target_properties(${target} PROPERTIES
        PREFIX "" LIBRARY_OUTPUT_DIRECTORY "${ICV_MODULE_TARGET_DIR}")
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E make_directory "${directory}"
        COMMAND ${CMAKE_COMMAND} -E copy_if_different "$<TARGET_FILE:${target}>" "${file}"
        VERBATIM)
    set_property(TARGET ${target} APPEND PROPERTY ADDITIONAL_CLEAN_FILES "${file}")
endfunction()
