# Cross build of the engine and its tests for 64-bit Windows with Debian's mingw-w64
# (g++-mingw-w64-x86-64, posix threads); ctest runs the .exe files through wine.
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
# With the windows, through Qt for Windows (scripts/windows-qt) and its qt-cmake:
#   QT/bin/qt-cmake -S . -B DIR -DQT_CHAINLOAD_TOOLCHAIN_FILE=$PWD/cmake/mingw-w64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QUARNEL_MINGW_TRIPLE x86_64-w64-mingw32)

# The compilers and the emulator are host programs, never looked for in the target root.
set(CMAKE_FIND_ROOT_PATH /usr/${QUARNEL_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The posix variant is the one that provides std::thread, which GoogleTest uses.
find_program(CMAKE_C_COMPILER NAMES ${QUARNEL_MINGW_TRIPLE}-gcc-posix ${QUARNEL_MINGW_TRIPLE}-gcc
             REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${QUARNEL_MINGW_TRIPLE}-g++-posix ${QUARNEL_MINGW_TRIPLE}-g++
             REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${QUARNEL_MINGW_TRIPLE}-windres)

# Static runtime (libstdc++, libgcc, winpthread): the .exe files run without DLLs beside them.
# Not with Qt (its qt-cmake chains this file in): Qt's DLLs use the runtime DLLs, and the
# program shares them, so that one C++ runtime serves the whole process.
if(NOT QT_CHAINLOAD_TOOLCHAIN_FILE)
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
endif()

# Debian 12's wine64 package installs only /usr/lib/wine/wine64; the wine package adds
# /usr/bin/wine. Either runs a 64-bit program.
find_program(QUARNEL_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CACHE)
# Through scripts/wine-run, which starts again a program that wine failed to start at all.
if(QUARNEL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run ${QUARNEL_WINE})
endif()
