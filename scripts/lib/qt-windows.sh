# The static Qt 6 for 64-bit Windows that the cross build links against, built
# once from Debian's own qt6-base source with Debian's mingw-w64 and reused.
# Sourced after common.sh by scripts/build-windows and scripts/test-wine, so
# that the tests and the shipped program use the same Qt.
#
#   ensure_qt_windows    builds the Qt if its cache is missing or incomplete,
#                        then sets QT_WINDOWS_PREFIX to the installed prefix and
#                        QT_WINDOWS_VERSION to the Debian version of its source.
#   qt_windows_notices   leaves the licence texts of the parts of others that
#                        this Qt carries, taken from its source, in a folder
#                        (QT_WINDOWS_NOTICES) for the zip's notices.
#
# The cache is ${XDG_CACHE_HOME:-$HOME/.cache}/dprbackup/qt-<version>-<hash>/,
# where the hash covers the Debian source version, the compiler and the
# configure switches below; a stamp file written last marks it complete.

# The host tools (moc, rcc, uic) of the same version come from qt6-base-dev-tools;
# apt-get source unpacks with dpkg-source (dpkg-dev).
QT_WINDOWS_PACKAGES=(cmake ninja-build g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev
                     qt6-base-dev-tools dpkg-dev xz-utils ca-certificates)

QT_WINDOWS_CACHE="${XDG_CACHE_HOME:-$HOME/.cache}/dprbackup"

# Only what the program uses: Core, Gui, Widgets, Test and the platform plugins.
# OpenGL stays on: the windows platform plugin of 6.4 does not compile without it.
# The tablet events need wintab.h, which Debian's source does not carry. The
# third-party libraries are the bundled ones, so no mingw library is picked up.
# Without the Direct2D plugin, the DirectWrite 3 font database (an opt-in of the
# windows plugin) must go too: 6.4 builds it only with Direct2D on, yet the
# plugin refers to it whenever DirectWrite 3 is on.
QT_WINDOWS_SWITCHES=(
    -DCMAKE_BUILD_TYPE=Release
    -DBUILD_SHARED_LIBS=OFF
    -DQT_BUILD_EXAMPLES=OFF
    -DQT_BUILD_TESTS=OFF
    -DQT_BUILD_BENCHMARKS=OFF
    -DFEATURE_network=OFF
    -DFEATURE_sql=OFF
    -DFEATURE_dbus=OFF
    -DFEATURE_printsupport=OFF
    -DFEATURE_concurrent=OFF
    -DFEATURE_xml=OFF
    -DFEATURE_opengl=ON
    -DFEATURE_tabletevent=OFF
    -DFEATURE_direct2d=OFF
    -DFEATURE_directwrite3=OFF
    -DFEATURE_jpeg=OFF
    -DFEATURE_gif=OFF
    -DFEATURE_system_zlib=OFF
    -DFEATURE_system_png=OFF
    -DFEATURE_system_pcre2=OFF
    -DFEATURE_system_harfbuzz=OFF
    -DFEATURE_system_freetype=OFF
    -DFEATURE_system_doubleconversion=OFF
)

# The parts of others inside the Qt libraries the program links, as Qt's own
# attribution files in its source name them (qt_attribution.json): the name,
# the licence and the licence file in the qtbase source. The zip's
# THIRD-PARTY-NOTICES.txt lists them with these texts.
QT_WINDOWS_BUNDLED=(
    "Qt's Windows entry point (QtEntryPoint), copyright (C) The Qt Company Ltd.|BSD-3-Clause|LICENSES/BSD-3-Clause.txt"
    "HarfBuzz 4.2.1 (text shaping)|MIT|src/3rdparty/harfbuzz-ng/COPYING"
    "FreeType 2 (font rendering, and the anti-aliasing rasterizer in Qt Gui)|FTL|src/3rdparty/freetype/docs/FTL.TXT"
    "FreeType 2: BDF support|MIT|src/3rdparty/freetype/BDF-LICENSE.txt"
    "FreeType 2: PCF support|MIT AND MIT-open-group|src/3rdparty/freetype/PCF-LICENSE.txt"
    "FreeType 2: zlib|Zlib|src/3rdparty/freetype/ZLIB-LICENSE.txt"
    "libpng 1.6.39|Libpng AND libpng-2.0|src/3rdparty/libpng/LICENSE"
    "zlib 1.2.13|Zlib|src/3rdparty/zlib/LICENSE"
    "PCRE2 10.40 (regular expressions)|BSD-3-Clause|src/3rdparty/pcre2/LICENCE"
    "PCRE2: stack-less just-in-time compiler|BSD-2-Clause|src/3rdparty/pcre2/LICENCE-SLJIT"
    "double-conversion 3.2.0 (number conversions in Qt Core)|BSD-3-Clause|src/3rdparty/double-conversion/LICENSE"
    "TinyCBOR 0.6.0 (CBOR in Qt Core)|MIT|src/3rdparty/tinycbor/LICENSE"
    "MD4C 0.4.8 (Markdown in Qt Gui)|MIT|src/3rdparty/md4c/LICENSE.md"
    "Easing equations by Robert Penner (Qt Core)|BSD-3-Clause|src/3rdparty/easing/LICENSE"
    "SHA-384 and SHA-512 of RFC 6234 (Qt Core)|BSD-3-Clause|src/3rdparty/rfc6234/LICENSE"
    "SHA-3: brg_endian (Qt Core)|BSD-2-Clause|src/3rdparty/sha3/BRG_ENDIAN_LICENSE"
    "SHA-3: Keccak (Qt Core)|CC0-1.0|src/3rdparty/sha3/CC0_LICENSE"
    "BLAKE2 (Qt Core)|CC0-1.0 OR Apache-2.0|src/3rdparty/blake2/COPYING"
    "SipHash (Qt Core)|CC0-1.0|src/corelib/tools/LICENSE.siphash"
    "Unicode Character Database and CLDR data (Qt Core)|Unicode-DFS-2016|src/corelib/text/UNICODE_LICENSE.txt"
    "Smooth scaling algorithm (Qt Gui)|BSD-2-Clause AND Imlib2|src/gui/painting/QIMAGETRANSFORM_LICENSE.txt"
    "X server helper (Qt Gui)|X11 AND HPND|src/gui/painting/XCONSORTIUM_LICENSE.txt"
    "OpenGL headers (Qt Gui)|MIT|src/gui/opengl/KHRONOS_LICENSE.txt"
    "Adobe Glyph List for New Fonts (Qt Gui)|BSD-3-Clause|src/gui/text/AGLFN_LICENSE.txt"
    "sRGB colour profile (Qt Gui)|ICC|src/3rdparty/icc/LICENSE.txt"
)

qt_windows_fail() {
    echo "scripts/lib/qt-windows.sh: $*" >&2
    echo "The Windows build needs this Qt; it cannot go on without it." >&2
    exit 1
}

# Writes a private apt configuration under $1 whose sources are the deb-src
# twins of the system's deb entries (one-line and deb822 formats).
qt_windows_apt_sources() {
    local dir="$1"
    mkdir -p "$dir/sources.list.d" "$dir/lists/partial" "$dir/cache/archives/partial"
    : >"$dir/sources.list.d/src.list"
    local f
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] || continue
        sed -n 's/^[[:space:]]*deb[[:space:]]\+/deb-src /p' "$f" >>"$dir/sources.list.d/src.list"
    done
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        sed 's/^Types:.*$/Types: deb-src/' "$f" >"$dir/sources.list.d/$(basename "$f")"
    done
}

# Downloads the qt6-base source of Debian version $1 (kept in the cache) and
# prints the path of its .dsc file.
qt_windows_download_source() {
    local version="$1"
    local apt_dir="$QT_WINDOWS_CACHE/apt"
    local download="$QT_WINDOWS_CACHE/download/qt6-base-$version"
    qt_windows_apt_sources "$apt_dir"
    local apt=(apt-get -q
        -o Dir::Etc::SourceList=/dev/null
        -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
        -o "Dir::State::Lists=$apt_dir/lists"
        -o "Dir::Cache=$apt_dir/cache"
        -o APT::Sandbox::User="$(id -un)")
    local dsc
    dsc="$(ls "$download"/qt6-base_*.dsc 2>/dev/null | head -n 1 || true)"
    if [ -z "$dsc" ]; then
        echo "Downloading Debian's qt6-base $version source" >&2
        "${apt[@]}" update >/dev/null ||
            qt_windows_fail "apt-get update of the deb-src entries failed (is the network up?)"
        rm -rf "$download.part" && mkdir -p "$download.part"
        (cd "$download.part" && "${apt[@]}" source --download-only "qt6-base=$version" >&2) ||
            qt_windows_fail "apt-get source qt6-base=$version failed (no network, or the archive no longer has it)"
        rm -rf "$download" && mv "$download.part" "$download"
        dsc="$(ls "$download"/qt6-base_*.dsc | head -n 1)"
    fi
    printf '%s\n' "$dsc"
}

# Downloads and unpacks the qt6-base source of Debian version $1 into $2.
qt_windows_fetch_source() {
    local version="$1" dest="$2"
    local dsc
    dsc="$(qt_windows_download_source "$version")" || exit 1
    rm -rf "$dest"
    mkdir -p "$(dirname "$dest")"
    echo "Unpacking $(basename "$dsc")"
    dpkg-source --no-check -x "$dsc" "$dest" >/dev/null ||
        qt_windows_fail "dpkg-source could not unpack $dsc"
}

ensure_qt_windows() {
    ensure_packages "${QT_WINDOWS_PACKAGES[@]}"
    local version upstream compiler key hash
    version="$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)"
    QT_WINDOWS_VERSION="$version"
    upstream="${version%%+*}"
    upstream="${upstream#*:}"
    compiler="$(x86_64-w64-mingw32-g++-posix --version | head -n 1)"
    key="$(printf '%s\n' "qt6-base $version" "$compiler" "${QT_WINDOWS_SWITCHES[@]}")"
    hash="$(printf '%s' "$key" | sha256sum | cut -c1-12)"
    QT_WINDOWS_PREFIX="$QT_WINDOWS_CACHE/qt-$upstream-$hash"
    local stamp="$QT_WINDOWS_PREFIX/.dprbackup-complete"

    mkdir -p "$QT_WINDOWS_CACHE"
    # One build at a time: two scripts started together wait for each other.
    exec {qt_lock}>"$QT_WINDOWS_CACHE/qt-$upstream-$hash.lock"
    flock "$qt_lock"
    if [ -f "$stamp" ]; then
        flock -u "$qt_lock"
        echo "Qt for Windows: $QT_WINDOWS_PREFIX"
        return 0
    fi

    local src="$QT_WINDOWS_CACHE/src/qt6-base-$version"
    local build="$QT_WINDOWS_CACHE/build-qt-$upstream-$hash"
    echo "Building Qt $upstream for Windows into $QT_WINDOWS_PREFIX (once; reused afterwards)"
    local start=$SECONDS
    qt_windows_fetch_source "$version" "$src"
    rm -rf "$build" "$QT_WINDOWS_PREFIX"
    printf '%s\n' "$key" >"$QT_WINDOWS_CACHE/qt-$upstream-$hash.key"
    cmake -G Ninja -S "$src" -B "$build" \
        -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64.cmake" \
        -DCMAKE_INSTALL_PREFIX="$QT_WINDOWS_PREFIX" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        "${QT_WINDOWS_SWITCHES[@]}" >"$build.configure.log" 2>&1 ||
        { tail -n 40 "$build.configure.log" >&2; qt_windows_fail "configuring Qt failed (log: $build.configure.log)"; }
    cmake --build "$build" -j "$JOBS" ||
        qt_windows_fail "building Qt failed (tree: $build)"
    cmake --install "$build" >/dev/null ||
        qt_windows_fail "installing Qt into $QT_WINDOWS_PREFIX failed"
    date -u +%FT%TZ >"$stamp"
    echo "Qt for Windows built in $(( (SECONDS - start) / 60 )) min $(( (SECONDS - start) % 60 )) s"
    rm -rf "$build" "$src" "$build.configure.log"
    flock -u "$qt_lock"
}

# Takes the licence files of QT_WINDOWS_BUNDLED out of the source archive of
# Qt $QT_WINDOWS_VERSION (downloaded again if the cache lost it) into
# $QT_WINDOWS_CACHE/notices-<version>-<hash of the list>/, with parts.txt
# listing name, licence and file, one part a line, tab-separated. Sets
# QT_WINDOWS_NOTICES to it. Runs after ensure_qt_windows, under the same lock.
qt_windows_notices() {
    local list_hash
    list_hash="$(printf '%s\n' "${QT_WINDOWS_BUNDLED[@]}" | sha256sum | cut -c1-12)"
    QT_WINDOWS_NOTICES="$QT_WINDOWS_CACHE/notices-$QT_WINDOWS_VERSION-$list_hash"
    flock "$qt_lock"
    if [ -f "$QT_WINDOWS_NOTICES/parts.txt" ]; then
        flock -u "$qt_lock"
        return 0
    fi
    local dsc archive
    dsc="$(qt_windows_download_source "$QT_WINDOWS_VERSION")" || exit 1
    archive="$(ls "$(dirname "$dsc")"/qt6-base_*.orig.tar.* | head -n 1)"
    local part name licence file files=()
    for part in "${QT_WINDOWS_BUNDLED[@]}"; do
        files+=("*/${part##*|}")
    done
    rm -rf "$QT_WINDOWS_NOTICES.part" && mkdir -p "$QT_WINDOWS_NOTICES.part"
    tar -xf "$archive" -C "$QT_WINDOWS_NOTICES.part" --strip-components=1 --wildcards "${files[@]}" ||
        qt_windows_fail "the licence files of Qt's bundled parts are not all in $archive"
    for part in "${QT_WINDOWS_BUNDLED[@]}"; do
        IFS='|' read -r name licence file <<<"$part"
        printf '%s\t%s\t%s\n' "$name" "$licence" "$file"
    done >"$QT_WINDOWS_NOTICES.part/parts.txt"
    rm -rf "$QT_WINDOWS_NOTICES" && mv "$QT_WINDOWS_NOTICES.part" "$QT_WINDOWS_NOTICES"
    flock -u "$qt_lock"
}
