# Cross build for 64-bit Windows with mingw-w64; the tests run under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# The -posix compilers: GoogleTest needs std::mutex, which the win32-thread
# ones lack.
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static, so that no run-time DLL (libwinpthread-1.dll, libstdc++-6.dll)
# has to be found beside the programs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Every test program runs under wine, quietly, in a prefix of the build's
# own, which wine creates at the first run; it needs no .NET or HTML engine.
find_program(RESWELD_WINE wine REQUIRED)
set(RESWELD_WINE_PREFIX "${CMAKE_BINARY_DIR}/wine-prefix")
set(RESWELD_WINE_ENVIRONMENT
    WINEDEBUG=-all "WINEPREFIX=${RESWELD_WINE_PREFIX}" "WINEDLLOVERRIDES=mscoree,mshtml=")
set(CMAKE_CROSSCOMPILING_EMULATOR
    env ${RESWELD_WINE_ENVIRONMENT} sh "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh" "${RESWELD_WINE}")
