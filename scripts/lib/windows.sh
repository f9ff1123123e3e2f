# The Windows build shared by scripts/build-windows and scripts/test-wine: the
# static Qt, then the whole program with its tests in build-win64/ (Release,
# the tree the zip is made from). Sourced after common.sh.
source "$(dirname "${BASH_SOURCE[0]}")/qt-windows.sh"

WIN_BUILD="$ROOT/build-win64"

# Makes sure the ja_JP.UTF-8 locale exists: Wine takes its ANSI code page from
# the locale, and ja_JP.UTF-8 gives 932.
ensure_japanese_locale() {
    if ! locale -a 2>/dev/null | grep -qix 'ja_JP\.utf-\?8'; then
        echo "Generating the ja_JP.UTF-8 locale"
        local sudo=()
        [ "$(id -u)" -ne 0 ] && sudo=(sudo)
        "${sudo[@]}" localedef -i ja_JP -f UTF-8 ja_JP.UTF-8
    fi
}

# Builds the static Qt when its cache is missing, then configures and builds
# build-win64/ against it.
build_windows_tree() {
    ensure_qt_windows
    build_tree "$WIN_BUILD" \
        -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release \
        -DDPRBACKUP_QT_PREFIX="$QT_WINDOWS_PREFIX" \
        -DDPRBACKUP_BUILD_FORMS=ON -DDPRBACKUP_BUILD_BENCH=OFF -DDPRBACKUP_BUILD_FUZZ=OFF -DDPRBACKUP_WERROR=ON
}
