# Cross-building the Windows program (x86-64) on Debian with mingw-w64:
#
#   cmake -S . -B build/windows --toolchain cmake/mingw-w64.cmake
#
# The compilers are Debian's g++-mingw-w64-x86-64-posix (the POSIX thread model, which the
# C++ runtime's threads need); libraries and headers are looked for only in the mingw-w64
# tree, where libz-mingw-w64-dev puts zlib, so that none of the build machine's own is taken.
# Everything is linked statically: the C and C++ runtimes and the thread library are part of
# the program, which needs no DLL beside the system's.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VELLUMINE_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VELLUMINE_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELLUMINE_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VELLUMINE_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VELLUMINE_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# zlib as libz.a, not through libz.dll.a.
set(ZLIB_USE_STATIC_LIBS ON)
