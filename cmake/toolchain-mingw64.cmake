# Cross build for 64-bit Windows with MinGW-w64 (Debian's x86_64-w64-mingw32).
# The posix thread model, so std::thread and std::mutex work; the C and C++
# runtimes and winpthreads are linked in statically, so the program needs
# no DLL beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KORVANE_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KORVANE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KORVANE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KORVANE_MINGW_TRIPLE}-windres)
set(CMAKE_DLLTOOL ${KORVANE_MINGW_TRIPLE}-dlltool)
set(CMAKE_OBJCOPY ${KORVANE_MINGW_TRIPLE}-objcopy)

# Look for libraries and headers in the MinGW-w64 tree and in the cross-built
# third-party libraries (KORVANE_WINDOWS_DEPS, default build-windows/deps);
# programs still come from the host.
if(NOT KORVANE_WINDOWS_DEPS AND DEFINED ENV{KORVANE_WINDOWS_DEPS})
  set(KORVANE_WINDOWS_DEPS $ENV{KORVANE_WINDOWS_DEPS})
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${KORVANE_MINGW_TRIPLE} ${KORVANE_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
