# Shared by the scripts: the project root, the packages each task needs, and
# their installation on a Debian machine (apt-get; sudo when not root).

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
# JOBS in the environment limits the parallel build steps (default: every core).
JOBS="${JOBS:-$(nproc 2>/dev/null || echo 2)}"

# What every build needs: the compiler, CMake, GoogleTest, Qt 6 Widgets with its
# own Japanese translations, a Japanese font, and the locale sources from which
# the tests generate Shift_JIS and EUC-JP locales, mkfs.ext4 for the power-cut
# tests' file system image, mkfs.vfat for the history test's FAT image, and
# Free Pascal, which builds the test projects from their backups.
BUILD_PACKAGES=(cmake make g++ pkg-config libgtest-dev qt6-base-dev qt6-translations-l10n
                fonts-ipafont-gothic locales e2fsprogs dosfstools fpc)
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
    apt_get_waiting "${sudo[@]}" update -qq
    apt_get_waiting "${sudo[@]}" install -y -qq --no-install-recommends "${missing[@]}"
}

# Runs apt-get (after an optional "sudo") with the remaining arguments, waiting
# while another package manager holds its lock: dpkg's lock through apt's own
# timeout, the lists' and archives' locks (which that timeout does not cover)
# by trying again every 10 s for up to 15 minutes.
apt_get_waiting() {
    local sudo=()
    if [ "${1:-}" = sudo ]; then
        sudo=(sudo)
        shift
    fi
    local tries=0 log rc
    log="$(mktemp)"
    while :; do
        rc=0
        "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
            apt-get -o DPkg::Lock::Timeout=900 "$@" 2>"$log" || rc=$?
        cat "$log" >&2
        if [ "$rc" -eq 0 ] || ! grep -q 'Could not get lock' "$log" || [ "$tries" -ge 90 ]; then
            rm -f "$log"
            return "$rc"
        fi
        tries=$((tries + 1))
        echo "apt-get: another package manager holds the lock; trying again in 10 s" >&2
        sleep 10
    done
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
