# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (posix threads, for std::thread)
# and runs the test programs through wine64. Everything is linked statically, so a built
# DLL or program needs only the DLLs that come with Windows.
#
#   -DVELTRANE_WIN_DEPS=<prefix>   the cross-built libpng, libjpeg and GoogleTest
#                                  (scripts/windows-deps prints it)

set (CMAKE_SYSTEM_NAME Windows)
set (CMAKE_SYSTEM_PROCESSOR x86_64)

set (CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set (CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set (CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# try_compile reads this file again; it needs the prefix too.
list (APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELTRANE_WIN_DEPS)
if (NOT VELTRANE_WIN_DEPS AND DEFINED ENV{VELTRANE_WIN_DEPS})
    set (VELTRANE_WIN_DEPS "$ENV{VELTRANE_WIN_DEPS}")
endif()

set (CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${VELTRANE_WIN_DEPS})
set (CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set (CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set (CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set (CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static archives only: an import library (libz.dll.a) would make the DLL need zlib1.dll.
# (Windows' platform file resets CMAKE_FIND_LIBRARY_SUFFIXES after this file.)
set (ZLIB_USE_STATIC_LIBS ON)
set (CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set (CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set (CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Debian's JUCE package (its CMake files and juceaide) belongs to the build machine.
if (NOT DEFINED JUCE_DIR AND EXISTS /usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5)
    set (JUCE_DIR /usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5)
endif()

find_program (VELTRANE_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program (VELTRANE_WINE64 NAMES wine64 wine)
if (VELTRANE_WINE64)
    set (CMAKE_CROSSCOMPILING_EMULATOR "${VELTRANE_WINE64}")
endif()
