#!/usr/bin/env bash
# The real dprbackup.exe under Wine with its progress dialog: a BackUp by keys
# of a project large enough for the dialog to show (1000 units), and the
# dialog gone as soon as the backup folder is in place, not seconds later.
# The windows are framed by Wine itself (windows_drawn_by_wine): the private X
# server has no window manager, and Wine waits two seconds at each hiding of
# a window left to one.
#
#   wine_progress.sh DPRBACKUP_EXE WINE_PREFIX
#
# Needs Xvfb and xdotool.
set -euo pipefail

exe="$1"
export WINEPREFIX="$2"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
export LC_ALL=ja_JP.UTF-8
unset WAYLAND_DISPLAY

source "$(dirname "${BASH_SOURCE[0]}")/wine_session.sh"
begin_session progress
start_x_server
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    timeout 300 wineboot -i </dev/null >/dev/null 2>&1 || fail "wineboot could not make $WINEPREFIX"
fi
windows_drawn_by_wine

# How long after the backup folder is in place the dialog may still be seen:
# the command ends a moment after that rename, and each look at the screen
# (xdotool) takes a few milliseconds, more on a busy machine; the dialog that
# waited on Wine stayed 2 s.
bound_ms=500
units=1000

dir="$work/Big"
mkdir -p "$dir"
cp "$exe" "$dir/dprbackup.exe"
{
    printf 'program Main;\r\n\r\nuses\r\n'
    for i in $(seq 1 "$units"); do printf "  U%d in 'U%d.pas',\r\n" "$i" "$i"; done
    printf '  Last;\r\n\r\nbegin\r\nend.\r\n'
} >"$dir/Main.dpr"
head -c 20000 /dev/zero | tr '\0' x >"$work/unit"
for i in $(seq 1 "$units"); do cp "$work/unit" "$dir/U$i.pas"; done

(cd "$dir" && exec timeout 240 wine "$dir/dprbackup.exe" </dev/null >"$work/app.log" 2>&1) &
app_pid=$!
find_window() {
    window="$(timeout 10 xdotool search --onlyvisible --name '^Form1$' 2>/dev/null | head -n 1)"
    [ -n "$window" ]
}
wait_for 120 "the main window Form1" find_window
wait_for 20 "the keyboard focus on Form1" timeout 5 xdotool windowfocus --sync "$window"
timeout 10 xdotool key --delay 100 Down Return

# Milliseconds since the epoch.
now_ms() { date +%s%3N; }
dialog_shown() { [ -n "$(timeout 5 xdotool search --onlyvisible --name '^処理中$' 2>/dev/null | head -n 1)" ]; }
backup="$dir/Big_Main_backup"
shown=""
placed=""
gone=""
deadline=$((SECONDS + 120))
while [ -z "$gone" ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "the BackUp did not end within 120 s (dialog shown: ${shown:-no})"
    if dialog_shown; then
        [ -n "$shown" ] || shown="$(now_ms)"
    elif [ -n "$placed" ]; then
        gone="$(now_ms)"
    fi
    [ -z "$placed" ] && [ -d "$backup" ] && placed="$(now_ms)"
    [ -n "$placed" ] && [ -z "$shown" ] && fail "the BackUp ended before its progress dialog showed: make the project larger"
done
copies="$(find "$backup" -maxdepth 1 -name 'U*.pas' | wc -l)"
[ "$copies" -eq "$units" ] || fail "the backup folder holds $copies units, not $units"
late=$((gone - placed))
[ "$late" -le "$bound_ms" ] || fail "the progress dialog was still seen ${late} ms after the backup folder was in place"
exit_by_keys

echo "dprbackup.exe under Wine: the progress dialog of a BackUp of $units units gone ${late} ms after the backup folder was in place"
