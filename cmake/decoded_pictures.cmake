# Pictures decoded while the program is built: decode_picture (tools/decode_picture) reads a
# picture with this machine's Qt and writes its pixels as a C++ source for the program.
include(${CMAKE_CURRENT_LIST_DIR}/host_tool.cmake)
if(NOT CMAKE_CROSSCOMPILING)
  add_executable(decode_picture ${PROJECT_SOURCE_DIR}/tools/decode_picture/decode_picture.cpp)
  target_link_libraries(decode_picture PRIVATE Qt6::Gui)
endif()
quarnel_host_tool(decode_picture ${PROJECT_SOURCE_DIR}/tools/decode_picture decode_picture)

# Adds to `target` the pixels of `picture` (beside the calling CMakeLists.txt), reached
# through `std::span<const DecodedPicture> function()`.
function(quarnel_decoded_picture target picture function)
  get_filename_component(name ${picture} NAME)
  string(MAKE_C_IDENTIFIER ${name} name)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${name}_pixels.cpp)
  # A sanitized build's decoder would stop the build over what Qt leaves to the exit.
  add_custom_command(OUTPUT ${source}
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
            ${decode_picture_PROGRAM} ${CMAKE_CURRENT_SOURCE_DIR}/${picture} ${source} ${function}
    DEPENDS ${decode_picture_DEPENDS} ${picture}
    COMMENT "Decoding ${picture}"
    VERBATIM)
  target_sources(${target} PRIVATE ${source})
endfunction()
