# The minimum CMake version that the README states is the one the build asks for: the
# top-level and the example's cmake_minimum_required and the presets' cmakeMinimumRequired.
#   -DSOURCE_DIR=...
cmake_minimum_required(VERSION 3.25)

function(version_in file pattern out)
    file(READ "${SOURCE_DIR}/${file}" text)
    if(NOT text MATCHES "${pattern}")
        message(FATAL_ERROR "${file} states no minimum CMake version (${pattern})")
    endif()
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

version_in(README.md "CMake ([0-9]+\\.[0-9]+) or newer" readme)
version_in(CMakeLists.txt "cmake_minimum_required\\(VERSION ([0-9.]+)\\)" top)
version_in(examples/CMakeLists.txt "cmake_minimum_required\\(VERSION ([0-9.]+)\\)" example)
file(READ "${SOURCE_DIR}/CMakePresets.json" presets)
string(JSON major GET "${presets}" cmakeMinimumRequired major)
string(JSON minor GET "${presets}" cmakeMinimumRequired minor)
foreach(name top example)
    if(NOT ${name} VERSION_EQUAL readme)
        message(SEND_ERROR "the README says CMake ${readme}, ${name} asks for ${${name}}")
    endif()
endforeach()
if(NOT "${major}.${minor}" VERSION_EQUAL readme)
    message(SEND_ERROR "the README says CMake ${readme}, the presets ask for ${major}.${minor}")
endif()
