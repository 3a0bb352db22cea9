# Cross build for 64-bit Windows with Debian's MinGW-w64 compilers, whose test
# programs run under Wine. The posix-thread flavour of the compilers is the one
# with std::thread and std::mutex; the runtime is linked statically, so that a
# program needs no DLL from the compiler beside it. -static rather than
# -static-libgcc -static-libstdc++ alone: the posix flavour's threads live in
# libwinpthread, which would otherwise come as libwinpthread-1.dll.

set(CMAKE_SYSTEM_NAME Windows)

# mingw-w64-i686.cmake sets these first and includes this file.
if(NOT SONOLOG_MINGW_TRIPLET)
  set(SONOLOG_MINGW_TRIPLET x86_64-w64-mingw32)
  set(SONOLOG_MINGW_PROCESSOR x86_64)
endif()
set(CMAKE_SYSTEM_PROCESSOR ${SONOLOG_MINGW_PROCESSOR})
set(CMAKE_C_COMPILER ${SONOLOG_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SONOLOG_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${SONOLOG_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${SONOLOG_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Test programs run under Wine. Debian's wine package installs /usr/bin/wine,
# which starts 64-bit programs through wine64; some set-ups have only wine64.
# The private prefix and the quiet log are added by the project (cmake/Wine.cmake).
find_program(SONOLOG_WINE NAMES wine wine64 PATHS /usr/bin /usr/lib/wine NO_DEFAULT_PATH)
if(SONOLOG_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${SONOLOG_WINE})
endif()
