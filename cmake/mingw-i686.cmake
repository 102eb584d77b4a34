# Cross-compiling for 32-bit Windows with Debian's mingw-w64 (win32 thread model, so that nothing
# but KERNEL32.dll and msvcrt.dll is imported). Programs built here run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-win32)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-win32)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

find_program(PYX_WINE wine)
if(NOT PYX_WINE)
  message(FATAL_ERROR "wine is not installed: run scripts/setup first")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${PYX_WINE})
