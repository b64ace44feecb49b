# Cross-compiles for 32-bit Windows with the mingw-w64 i686 toolchain (posix threading model, so
# the C++ standard library has its full thread support).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(FRASKEL_MINGW_PREFIX i686-w64-mingw32 CACHE STRING "Target triple of the cross toolchain")
set(CMAKE_C_COMPILER ${FRASKEL_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${FRASKEL_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${FRASKEL_MINGW_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${FRASKEL_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Single-precision arithmetic rounds to single precision as on every other build: SSE2 instead
# of the x87 unit, whose excess precision changes results.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")

# The runtime libraries (libgcc, libstdc++, winpthread) go into every executable and DLL, so a
# build runs with nothing but its own folder and Windows. Nothing throws across module borders,
# so a copy per module is safe; the heap is the shared system C runtime.
set(_fraskel_static "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${_fraskel_static}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${_fraskel_static}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${_fraskel_static}")

# Executables built here (the tool, the tests) run under Wine on the build machine.
find_program(FRASKEL_WINE NAMES wine)
if(FRASKEL_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${FRASKEL_WINE})
endif()
