# cmake -DSOURCE=repo -DWORK=folder -DSAMPLE=encoded -DSAMPLE_SOURCE=utf8 -DPICTURE=picture
#       -DFUNCTION=name -DPIXELS=decoded -P host_tools_test.cmake
# The programs a cross build makes for this machine in their own projects (the sample's encoder,
# the picture decoder) build from a clean folder and give the same bytes as this build's own.
file(REMOVE_RECURSE "${WORK}")
foreach(tool IN ITEMS "encode_sample|src/app/sample/host" "decode_picture|tools/decode_picture")
  string(REPLACE "|" ";" tool "${tool}")
  list(GET tool 0 name)
  list(GET tool 1 folder)
  execute_process(COMMAND ${CMAKE_COMMAND} -S "${SOURCE}/${folder}" -B "${WORK}/${name}"
                          -DCMAKE_BUILD_TYPE=Release
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(rc EQUAL 0)
    execute_process(COMMAND ${CMAKE_COMMAND} --build "${WORK}/${name}" --parallel 2
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  endif()
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${name}: its own project does not build:\n${out}")
  endif()
endforeach()

# Runs the command given after `made`, which writes `made`, and compares `made` with `expected`.
function(gives_the_same what expected made)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${expected}" "${made}"
                  RESULT_VARIABLE differ)
  if(NOT rc EQUAL 0 OR NOT differ EQUAL 0)
    message(FATAL_ERROR "${what} by its own project differs from this build's (exit ${rc})")
  endif()
endfunction()

gives_the_same("the sample encoded" "${SAMPLE}" "${WORK}/sample.txt"
               "${WORK}/encode_sample/encode_sample" "${SAMPLE_SOURCE}" "${WORK}/sample.txt")
gives_the_same("the picture decoded" "${PIXELS}" "${WORK}/pixels.cpp"
               ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
               "${WORK}/decode_picture/decode_picture" "${PICTURE}" "${WORK}/pixels.cpp" "${FUNCTION}")
