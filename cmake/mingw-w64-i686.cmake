# Cross build for 32-bit Windows: the same as mingw-w64-x86_64.cmake with the
# i686 compilers. Its programs run only under a Wine with 32-bit support
# (wine32), which the windows preset does not install: the build is checked
# to compile.

set(SONOLOG_MINGW_TRIPLET i686-w64-mingw32)
set(SONOLOG_MINGW_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-x86_64.cmake)
