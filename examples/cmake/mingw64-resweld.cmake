# A toolchain file for a 64-bit Windows program from Debian's mingw tools,
# resources compiled by resweld-windres (installed on PATH). Copy it into a
# project and pass it with --toolchain (or CMAKE_TOOLCHAIN_FILE).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-resweld-windres)
# CMake's Ninja rule for a resource script reads a gcc-style depfile, but
# asks windres for none. These flags ask the preprocessor for one, and the
# adapter answers with the script, its headers and every file its
# statements name.
set(CMAKE_DEPFILE_FLAGS_RC
    "--preprocessor-arg=-MMD --preprocessor-arg=-MF --preprocessor-arg=<DEP_FILE> --preprocessor-arg=-MT --preprocessor-arg=<OBJECT>")
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
