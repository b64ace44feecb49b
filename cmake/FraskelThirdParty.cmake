# Header-only libraries from Debian's packages (libstb-dev, nlohmann-json3-dev, libtinygltf-dev) as
# targets. Each target sees a copy of just its own headers in the build tree, never /usr/include as
# a whole, so a cross build does not pick up the build machine's system headers.
set(FRASKEL_SYSTEM_INCLUDE_DIR /usr/include CACHE PATH "Where the Debian header-only libraries live")

function(fraskel_header_library target)
    set(_dir ${CMAKE_BINARY_DIR}/third_party/${target})
    foreach(_entry ${ARGN})
        set(_src ${FRASKEL_SYSTEM_INCLUDE_DIR}/${_entry})
        if(IS_DIRECTORY ${_src})
            file(COPY ${_src} DESTINATION ${_dir})
        else()
            get_filename_component(_name ${_entry} NAME)
            configure_file(${_src} ${_dir}/${_name} COPYONLY)
        endif()
    endforeach()
    add_library(${target} INTERFACE)
    target_include_directories(${target} SYSTEM INTERFACE ${_dir})
endfunction()

# stb: included as <stb_image_write.h>, <stb_easy_font.h>, <stb_image.h>, as tinygltf does.
fraskel_header_library(fraskel_stb stb/stb_image_write.h stb/stb_image.h stb/stb_easy_font.h)
fraskel_header_library(fraskel_json nlohmann)
fraskel_header_library(fraskel_tinygltf tiny_gltf.h)
target_link_libraries(fraskel_tinygltf INTERFACE fraskel_json fraskel_stb)
