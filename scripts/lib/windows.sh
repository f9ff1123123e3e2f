# The Windows build shared by scripts/build-windows and scripts/test-wine: the
# static Qt, then the whole program with its tests in build-win64/ (Release,
# the tree the zip is made from). Sourced after common.sh.
source "$(dirname "${BASH_SOURCE[0]}")/qt-windows.sh"

WIN_BUILD="$ROOT/build-win64"

# The installer is a 32-bit program (NSIS makes only those): running it needs
# Debian's 32-bit Wine beside the 64-bit one, from the i386 architecture.
INSTALLER_PACKAGES=(nsis wine32:i386)

# Installs nsis and wine32:i386, adding the i386 architecture to dpkg first.
ensure_installer_packages() {
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        echo "Adding the i386 architecture (for wine32)"
        local sudo=()
        [ "$(id -u)" -ne 0 ] && sudo=(sudo)
        "${sudo[@]}" dpkg --add-architecture i386
    fi
    ensure_packages "${INSTALLER_PACKAGES[@]}"
}

# Makes the packages of build-win64/ with the CPack generators $2... into
# folder $1, which is emptied first; prints cpack's log only when it fails.
make_windows_packages() {
    local out="$1"
    shift
    local generators
    generators="$(IFS=';'; echo "$*")"
    rm -rf "$out"
    mkdir -p "$out"
    cpack -G "$generators" --config "$WIN_BUILD/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 ||
        { cat "$out/cpack.log" >&2; echo "cpack failed ($WIN_BUILD)" >&2; exit 1; }
}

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
# build-win64/ against it, with what the zip's notices say of that Qt: its
# Debian source version, its configure switches and the licence texts of its
# bundled parts. DPRBACKUP_QT_PREFIX in the environment names a Qt for Windows
# of one's own to link against instead (to relink the program with another Qt).
build_windows_tree() {
    local qt_args
    if [ -n "${DPRBACKUP_QT_PREFIX:-}" ]; then
        qt_args=("-DDPRBACKUP_QT_PREFIX=$DPRBACKUP_QT_PREFIX" -DDPRBACKUP_QT_DEBIAN_VERSION=
                 -DDPRBACKUP_QT_CONFIGURE_SWITCHES= -DDPRBACKUP_QT_NOTICES=)
    else
        ensure_qt_windows
        qt_windows_notices
        local switches
        switches="$(IFS=';'; echo "${QT_WINDOWS_SWITCHES[*]}")"
        qt_args=("-DDPRBACKUP_QT_PREFIX=$QT_WINDOWS_PREFIX" "-DDPRBACKUP_QT_DEBIAN_VERSION=$QT_WINDOWS_VERSION"
                 "-DDPRBACKUP_QT_CONFIGURE_SWITCHES=$switches" "-DDPRBACKUP_QT_NOTICES=$QT_WINDOWS_NOTICES")
    fi
    # build-win64/ ($WIN_BUILD), its toolchain and switches in the preset.
    build_preset windows "${qt_args[@]}"
}
