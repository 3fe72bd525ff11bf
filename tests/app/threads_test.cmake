# Qt must only ever run on threads Qt started: under Windows, Qt's per-thread data of a thread
# the C++ library started (a plugin loaded there, say) crashed the program as it ended. So the
# code that calls Qt starts no thread at all, and the one part that may (the engine) never
# includes Qt.
#   cmake -DSOURCE=<src folder> -P threads_test.cmake
file(GLOB_RECURSE qt_code ${SOURCE}/ui/*.cpp ${SOURCE}/ui/*.h ${SOURCE}/platform/*.cpp
     ${SOURCE}/platform/*.h ${SOURCE}/app/*.cpp ${SOURCE}/app/*.h)
file(GLOB_RECURSE engine ${SOURCE}/library/*.cpp ${SOURCE}/library/*.h)
set(failures "")
foreach(file IN LISTS qt_code)
  file(STRINGS ${file} hits REGEX
       "std::(j?thread|async)|pthread_create|_beginthread|CreateThread|\\.detach\\(")
  if(hits)
    string(APPEND failures "\n  ${file} starts a thread: ${hits}")
  endif()
endforeach()
foreach(file IN LISTS engine)
  file(STRINGS ${file} hits REGEX "#[ \t]*include[ \t]*<Q")
  if(hits)
    string(APPEND failures "\n  ${file} includes Qt: ${hits}")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "Qt could end up on a thread Qt did not start:${failures}")
endif()
