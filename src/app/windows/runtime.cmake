# What Quarnel.exe needs beside it in the portable folder on Windows, and nothing more: Qt's
# three DLLs, the plugins the program loads (the platform, the native style; the background
# picture and the icon are decoded while building, so no image plugin), and with MinGW the
# compiler's runtime DLLs.
# Qt looks for plugins in folders named by their kind beside the program.
set(installed)
foreach(library Core Gui Widgets)
  install(FILES $<TARGET_FILE:Qt6::${library}> DESTINATION . COMPONENT portable)
  list(APPEND installed $<TARGET_FILE_NAME:Qt6::${library}>)
endforeach()
foreach(plugin platforms:QWindowsIntegrationPlugin styles:QWindowsVistaStylePlugin)
  string(REPLACE ":" ";" plugin ${plugin})
  list(GET plugin 0 kind)
  list(GET plugin 1 target)
  if(NOT TARGET Qt6::${target})
    message(FATAL_ERROR "This Qt has no ${target}, which Quarnel.exe loads from ${kind}/")
  endif()
  install(FILES $<TARGET_FILE:Qt6::${target}> DESTINATION ${kind} COMPONENT portable)
  list(APPEND installed ${kind}/$<TARGET_FILE_NAME:Qt6::${target}>)
endforeach()

if(MINGW)
  foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    # Debian's cross compiler keeps them among its libraries, a MinGW on Windows beside gcc.exe.
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                    OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${found}" OR NOT EXISTS "${found}")
      get_filename_component(compiler_folder ${CMAKE_CXX_COMPILER} DIRECTORY)
      set(found ${compiler_folder}/${dll})
    endif()
    if(NOT EXISTS "${found}")
      message(FATAL_ERROR "${CMAKE_CXX_COMPILER} does not know where ${dll} is")
    endif()
    file(REAL_PATH ${found} found)
    install(FILES ${found} DESTINATION . COMPONENT portable)
    list(APPEND installed ${dll})
  endforeach()
endif()

# An install with --strip (cpack's too) strips these as it does the program: their symbol
# tables are more than half of their size.
if(CMAKE_STRIP AND NOT MSVC)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      foreach(file ${installed})
        execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded
                                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${file}\"
                        COMMAND_ERROR_IS_FATAL ANY)
      endforeach()
    endif()" COMPONENT portable)
endif()
