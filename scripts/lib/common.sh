# Shared by the scripts: the project root, the packages each task needs, and
# their installation on a Debian machine (apt-get; sudo when not root).

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
# JOBS in the environment limits the parallel build steps (default: every core).
JOBS="${JOBS:-$(nproc 2>/dev/null || echo 2)}"

# What every build needs: the compiler, CMake, GoogleTest, Qt 6 Widgets with its
# own Japanese translations, a Japanese font, and the locale sources from which
# the tests generate Shift_JIS and EUC-JP locales, and mkfs.ext4 for the power-cut
# tests' file system image.
BUILD_PACKAGES=(cmake make g++ pkg-config libgtest-dev qt6-base-dev qt6-translations-l10n
                fonts-ipafont-gothic locales e2fsprogs)
# The Windows cross build and its test run under Wine (scripts/test-wine), with
# Qt's Japanese translations built into the program, and the X server, the key
# sender, the Japanese font and the picture tools (ImageMagick) of the end-to-end test.
WINE_PACKAGES=(cmake make g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev googletest wine wine64 locales
               qt6-translations-l10n xvfb xdotool fonts-ipafont-gothic imagemagick)

# Installs the Debian packages given that are not installed yet.
ensure_packages() {
    local missing=()
    local p
    for p in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$p")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        sudo=(sudo)
    fi
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Configures and builds the tree of the CMake preset $1 (CMakePresets.json,
# which holds each tree's folder and switches) with the remaining CMake arguments.
build_preset() {
    local preset="$1"
    shift
    (cd "$ROOT" && cmake --preset "$preset" "$@" && cmake --build --preset "$preset" -j "$JOBS")
}

# Configures and builds the tree in folder $1 with the remaining CMake arguments.
build_tree() {
    local dir="$1"
    shift
    cmake -S "$ROOT" -B "$dir" "$@"
    cmake --build "$dir" -j "$JOBS"
}
