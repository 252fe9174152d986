# Cross toolchain for Windows x64 with Debian's MinGW-w64 (the posix thread
# model, which std::thread and Qt 6 need). Looks for libraries only in the
# MinGW sysroot and in the cross Qt given as CMAKE_PREFIX_PATH, never on the host.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TALVIK_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TALVIK_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TALVIK_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${TALVIK_MINGW}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${TALVIK_MINGW} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
