# cmake -DENCODER=encode_sample -DWORK=folder -P encode_sample_test.cmake
# Each bad source is refused with a message and leaves no output file; a good one encodes.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

string(ASCII 255 invalid_byte)
string(ASCII 192 overlong_lead)
string(ASCII 128 continuation)
set(cases
    "empty line|----------a\n\nb\n"
    "no title first|a\n----------b\n"
    "unencodable|----------a\n😀\n"
    "not utf-8|----------a\n${invalid_byte}\n"
    "overlong nul|----------a\n${overlong_lead}${continuation}\n"
    "carriage return|----------a\r\nb\n")
foreach(case IN LISTS cases)
  string(FIND "${case}" "|" bar)
  string(SUBSTRING "${case}" 0 ${bar} name)
  math(EXPR start "${bar} + 1")
  string(SUBSTRING "${case}" ${start} -1 text)
  file(WRITE "${WORK}/source.txt" "${text}")
  file(REMOVE "${WORK}/out.txt")
  execute_process(COMMAND "${ENCODER}" "${WORK}/source.txt" "${WORK}/out.txt"
                  RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(rc EQUAL 0 OR err STREQUAL "" OR EXISTS "${WORK}/out.txt")
    message(FATAL_ERROR "${name}: exit ${rc}, message '${err}', output left: the source should be refused")
  endif()
endforeach()

file(WRITE "${WORK}/source.txt" "----------a\n  b\n")
execute_process(COMMAND "${ENCODER}" "${WORK}/source.txt" "${WORK}/out.txt" RESULT_VARIABLE rc)
file(READ "${WORK}/out.txt" out HEX)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "2d2d2d2d2d2d2d2d2d2d610d0a2020620d0a")
  message(FATAL_ERROR "good source: exit ${rc}, bytes ${out}")
endif()
