# Cross-building sqx.exe and its tests for 64-bit Windows with Debian's
# mingw-w64 (the posix thread model, whose std::thread and clocks are whole).
# The programs are linked statically, so that sqx.exe needs no DLL beyond
# Windows' own, and the tests run under wine (scripts/wine-run) in a prefix
# of the build folder's own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# GCC 12 warns of overlapping copies inside std::string it inlines at -O2
# (a known false report of -Wrestrict); the native build sees none.
set(CMAKE_CXX_FLAGS_INIT "-Wno-restrict")
# No link time in the PE header (ld leaves it zero), so that two links of
# the same objects give the same sqx.exe.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -Wl,--no-insert-timestamp")
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run ${CMAKE_BINARY_DIR}/wineprefix)
