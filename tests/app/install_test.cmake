# cmake -DBUILD=build-folder -DWORK=folder -DSAMPLE=built-sample -P install_test.cmake
# Installs into a folder whose name needs quoting in a menu entry, checks the portable folder
# and the menu entry, installs again over a library the user has changed, then packs.
file(REMOVE_RECURSE "${WORK}")
set(prefix "${WORK}/My Apps $HOME/Quarnel")
set(data "${WORK}/data")
set(library "代码记录文档.txt")

# The prefix as given; a relative one is taken from WORK, where the install runs.
function(install_once given)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env "XDG_DATA_HOME=${data}"
                          ${CMAKE_COMMAND} --install "${BUILD}" --prefix "${given}"
                  WORKING_DIRECTORY "${WORK}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmake --install failed (${rc}):\n${out}")
  endif()
endfunction()

function(expect_same_file a b)
  file(SHA256 "${a}" ha)
  file(SHA256 "${b}" hb)
  if(NOT ha STREQUAL hb)
    message(FATAL_ERROR "${a} differs from ${b}")
  endif()
endfunction()

file(MAKE_DIRECTORY "${WORK}")
install_once("${prefix}")
foreach(f Quarnel quarnel.png "${library}")
  if(NOT EXISTS "${prefix}/${f}")
    message(FATAL_ERROR "the portable folder lacks ${f}")
  endif()
endforeach()
expect_same_file("${prefix}/${library}" "${SAMPLE}")
foreach(size 16 24 32 48 64 128 256)
  if(NOT EXISTS "${data}/icons/hicolor/${size}x${size}/apps/quarnel.png")
    message(FATAL_ERROR "no ${size} px icon installed")
  endif()
endforeach()
function(expect_exec_line)
  file(STRINGS "${data}/applications/quarnel.desktop" exec REGEX "^Exec=")
  set(expected "Exec=\"${WORK}/My Apps \\\\$HOME/Quarnel/Quarnel\"")
  if(NOT exec STREQUAL expected)
    message(FATAL_ERROR "menu entry: '${exec}', expected '${expected}'")
  endif()
endfunction()
expect_exec_line()
find_program(validate desktop-file-validate)
if(validate)
  execute_process(COMMAND "${validate}" "${data}/applications/quarnel.desktop"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0 OR NOT out STREQUAL "")
    message(FATAL_ERROR "desktop-file-validate:\n${out}")
  endif()
endif()
file(STRINGS "${data}/applications/quarnel.desktop" name REGEX "^Name\\[zh_CN\\]=")
if(name STREQUAL "")
  message(FATAL_ERROR "menu entry has no Chinese name")
endif()

# A second install, given the same folder relatively, must keep the library its user has
# been filling, and the menu entry must still name the program by its whole path.
file(WRITE "${prefix}/${library}" "----------mine\r\nkept\r\n")
file(WRITE "${WORK}/mine.txt" "----------mine\r\nkept\r\n")
file(REMOVE "${data}/applications/quarnel.desktop")
install_once("My Apps $HOME/Quarnel")
expect_same_file("${prefix}/${library}" "${WORK}/mine.txt")
expect_exec_line()

# cpack: the portable folder alone, as a .tar.gz.
execute_process(COMMAND cpack --config "${BUILD}/CPackConfig.cmake" -B "${WORK}/package"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
file(GLOB archive "${WORK}/package/Quarnel-*.tar.gz")
if(NOT rc EQUAL 0 OR archive STREQUAL "")
  message(FATAL_ERROR "cpack failed (${rc}):\n${out}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf "${archive}" OUTPUT_VARIABLE listing)
string(REGEX REPLACE "[^\n]*/" "" names "${listing}")
string(REPLACE "\n" ";" names "${names}")
list(REMOVE_ITEM names "")
list(SORT names)
if(NOT names STREQUAL "Quarnel;quarnel.png;${library}")
  message(FATAL_ERROR "the package holds: ${listing}")
endif()
file(REMOVE_RECURSE "${WORK}")
