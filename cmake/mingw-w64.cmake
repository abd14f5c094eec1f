# Cross-compiles for 64-bit Windows with Debian's mingw-w64 and runs the results under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TAVU_MINGW_TARGET x86_64-w64-mingw32)
# The posix-thread variant: the default win32-thread one has no std::thread, which GoogleTest
# and our own code need.
set(CMAKE_C_COMPILER ${TAVU_MINGW_TARGET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TAVU_MINGW_TARGET}-g++-posix)
set(CMAKE_RC_COMPILER ${TAVU_MINGW_TARGET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TAVU_MINGW_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Without -static the programs need libstdc++/libgcc/winpthread DLLs that Wine cannot find
# (they end with status 53 and print nothing).
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -static)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -static)

# Test programs (and try_run) go through Wine, with a prefix of the build's own.
set(CMAKE_CROSSCOMPILING_EMULATOR
    "${CMAKE_CURRENT_LIST_DIR}/../tests/windows/wine-run.sh;${CMAKE_BINARY_DIR}/wineprefix")
