# Cross-builds the OS layer, the engine and their tests as 64-bit Windows
# programs with Debian's mingw-w64 compilers (posix thread model), and runs the
# tests under Wine with the Japanese ANSI code page (932).
#
#   cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DDPRBACKUP_QT_PREFIX=<static Qt>
#
# DPRBACKUP_QT_PREFIX is the static Qt for Windows that scripts/lib/qt-windows.sh
# builds; without it, configure with -DDPRBACKUP_BUILD_FORMS=OFF. The same file
# is the toolchain of that Qt's own build.
#
# The programs are linked statically (libgcc, libstdc++, winpthread) so that
# Wine needs no DLL beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(DPRBACKUP_MINGW_TRIPLE x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${DPRBACKUP_MINGW_TRIPLE}-gcc-posix ${DPRBACKUP_MINGW_TRIPLE}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${DPRBACKUP_MINGW_TRIPLE}-g++-posix ${DPRBACKUP_MINGW_TRIPLE}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${DPRBACKUP_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${DPRBACKUP_MINGW_TRIPLE})
if(DPRBACKUP_QT_PREFIX)
  list(APPEND CMAKE_FIND_ROOT_PATH ${DPRBACKUP_QT_PREFIX})
endif()
# The test builds of try_compile read this file again and need the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES DPRBACKUP_QT_PREFIX)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# ctest and gtest_discover_tests run the .exe files through Wine, in a prefix of
# the build tree, without a display and without the installers of its add-ons.
find_program(DPRBACKUP_WINE NAMES wine wine64)
if(DPRBACKUP_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      env "WINEPREFIX=${CMAKE_BINARY_DIR}/wine-prefix" WINEDEBUG=-all "WINEDLLOVERRIDES=mscoree,mshtml="
      LC_ALL=ja_JP.UTF-8 DISPLAY= ${DPRBACKUP_WINE})
endif()
