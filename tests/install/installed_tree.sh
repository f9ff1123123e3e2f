#!/usr/bin/env bash
# The program installed with cmake --install (as the Debian package is made)
# opens "カレントディレクトリ" on HOME and writes its settings under
# XDG_CONFIG_HOME, also as root, who could write beside it; the build tree's
# program and a copy in a folder of its own (as the zip has it) keep
# dprbackup.ini beside the executable and open on their own folder.
#   installed_tree.sh <build folder> <the build tree's dprbackup>
# Each program is ended with SIGTERM once it has set its working directory,
# which it answers by writing its settings and ending normally.
set -euo pipefail
build="$1"
built="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Runs the program at $1 with HOME=$2 and XDG_CONFIG_HOME=$3 until its working
# directory is $4, then ends it with SIGTERM; fails unless it ends normally.
run_until_in() {
    local exe="$1" home="$2" cfg="$3" expected="$4"
    HOME="$home" XDG_CONFIG_HOME="$cfg" "$exe" </dev/null >"$work/out.log" 2>&1 &
    local pid=$! cwd="" i
    for i in $(seq 1 200); do
        cwd="$(readlink "/proc/$pid/cwd" 2>/dev/null || true)"
        [ "$cwd" = "$expected" ] && break
        sleep 0.1
    done
    kill -TERM "$pid" 2>/dev/null || true
    local status=0
    wait "$pid" || status=$?
    [ "$cwd" = "$expected" ] || fail "$exe opened on '$cwd', not on $expected"
    [ "$status" -eq 0 ] || { cat "$work/out.log" >&2; fail "$exe ended with status $status"; }
}

mkdir -p "$work/home" "$work/cfg"
cmake --install "$build" --prefix "$work/prefix" >/dev/null
installed="$work/prefix/bin/dprbackup"
[ -f "$work/prefix/share/dprbackup/installed" ] || fail "the install step wrote no mark"
run_until_in "$installed" "$work/home" "$work/cfg" "$work/home"
[ -f "$work/cfg/dprbackup/dprbackup.ini" ] || fail "no settings under XDG_CONFIG_HOME"
grep -q '^\[Open\]' "$work/cfg/dprbackup/dprbackup.ini" || fail "the settings were not written whole"
[ ! -e "$work/prefix/bin/dprbackup.ini" ] || fail "the installed program wrote dprbackup.ini beside itself"
[ -z "$(ls -A "$work/home")" ] || fail "the installed program wrote into HOME: $(ls -A "$work/home")"

# A folder of its own, as the zip unpacks: no mark, the settings beside the executable.
mkdir -p "$work/own"
cp "$installed" "$work/own/dprbackup"
run_until_in "$work/own/dprbackup" "$work/home" "$work/cfg2" "$work/own"
[ -f "$work/own/dprbackup.ini" ] || fail "the program in a folder of its own kept no dprbackup.ini beside it"
[ ! -e "$work/cfg2" ] || fail "the program in a folder of its own wrote under XDG_CONFIG_HOME"

# The build tree's program, with a settings file of its own left as it was found.
beside="${built%/*}/dprbackup.ini"
kept=""
if [ -e "$beside" ]; then
    kept="$work/kept.ini"
    cp -p "$beside" "$kept"
fi
status=0
( run_until_in "$built" "$work/home" "$work/cfg3" "${built%/*}" ) || status=$?
found=false
[ -f "$beside" ] && found=true
if [ -n "$kept" ]; then cp -p "$kept" "$beside"; else rm -f "$beside"; fi
[ "$status" -eq 0 ] || exit "$status"
$found || fail "the build tree's program kept no dprbackup.ini beside it"
[ ! -e "$work/cfg3" ] || fail "the build tree's program wrote under XDG_CONFIG_HOME"
echo "installed: settings under XDG_CONFIG_HOME, opened on HOME; a folder of its own and the build tree: beside the executable"
