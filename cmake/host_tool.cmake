# quarnel_host_tool(NAME SOURCE_DIR NATIVE_TARGET): a program that the build itself runs, for
# the machine that runs the build. A cross build makes it in its own project from SOURCE_DIR,
# with this machine's compiler, since a program built for the target may not run here; a native
# build runs NATIVE_TARGET. Sets NAME_PROGRAM (the program to run) and NAME_DEPENDS (what a
# command running it depends on) in the caller's scope.
function(quarnel_host_tool name source_dir native_target)
  if(CMAKE_CROSSCOMPILING)
    include(ExternalProject)
    set(folder ${CMAKE_BINARY_DIR}/host_tools/${name})
    set(program ${folder}/${name}${CMAKE_HOST_EXECUTABLE_SUFFIX})
    ExternalProject_Add(${name}_host
      SOURCE_DIR ${source_dir}
      BINARY_DIR ${folder}
      CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release
      INSTALL_COMMAND ""
      BUILD_ALWAYS ON
      BUILD_BYPRODUCTS ${program})
    set(${name}_PROGRAM ${program} PARENT_SCOPE)
    set(${name}_DEPENDS ${name}_host ${program} PARENT_SCOPE)
  else()
    set(${name}_PROGRAM $<TARGET_FILE:${native_target}> PARENT_SCOPE)
    set(${name}_DEPENDS ${native_target} PARENT_SCOPE)
  endif()
endfunction()
