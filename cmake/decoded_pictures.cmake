# Pictures decoded while the program is built: decode_picture (tools/decode_picture) reads a
# picture with this machine's Qt and writes its pixels as a C++ source for the program.
if(CMAKE_CROSSCOMPILING)
  # A program built for the target may not run here: the decoder is built for this machine.
  include(ExternalProject)
  set(decoder_folder ${CMAKE_BINARY_DIR}/decode_picture_host)
  set(QUARNEL_PICTURE_DECODER ${decoder_folder}/decode_picture${CMAKE_HOST_EXECUTABLE_SUFFIX})
  ExternalProject_Add(decode_picture_host
    SOURCE_DIR ${PROJECT_SOURCE_DIR}/tools/decode_picture
    BINARY_DIR ${decoder_folder}
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${QUARNEL_PICTURE_DECODER})
  set(QUARNEL_PICTURE_DECODER_DEPENDS decode_picture_host ${QUARNEL_PICTURE_DECODER})
else()
  add_executable(decode_picture ${PROJECT_SOURCE_DIR}/tools/decode_picture/decode_picture.cpp)
  target_link_libraries(decode_picture PRIVATE Qt6::Gui)
  set(QUARNEL_PICTURE_DECODER $<TARGET_FILE:decode_picture>)
  set(QUARNEL_PICTURE_DECODER_DEPENDS decode_picture)
endif()

# Adds to `target` the pixels of `picture` (beside the calling CMakeLists.txt), reached
# through `std::span<const DecodedPicture> function()`.
function(quarnel_decoded_picture target picture function)
  get_filename_component(name ${picture} NAME)
  string(MAKE_C_IDENTIFIER ${name} name)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${name}_pixels.cpp)
  # A sanitized build's decoder would stop the build over what Qt leaves to the exit.
  add_custom_command(OUTPUT ${source}
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
            ${QUARNEL_PICTURE_DECODER} ${CMAKE_CURRENT_SOURCE_DIR}/${picture} ${source} ${function}
    DEPENDS ${QUARNEL_PICTURE_DECODER_DEPENDS} ${picture}
    COMMENT "Decoding ${picture}"
    VERBATIM)
  target_sources(${target} PRIVATE ${source})
endfunction()
