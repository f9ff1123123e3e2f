#!/usr/bin/env bash
# The Windows installer under Wine, as a user runs it: a silent install (/S)
# into a fresh prefix, each file checked where it went (the user's own
# %LOCALAPPDATA%\Programs\dprbackup, the user's Start menu, HKEY_CURRENT_USER;
# nothing for all users), the installed program started from its Start-menu
# shortcut on a private X server and ended by File > Exit, then a silent
# uninstall, after which the prefix holds no file and no registry key that the
# install made. Wine's user is an administrator, so an installer that switches
# administrators to the all-users folders fails here.
#
#   wine_installer.sh INSTALLER WINE_PREFIX
#
# The installer is a 32-bit program: it needs Debian's wine32 (i386) beside
# wine64. WINE_PREFIX is made anew on each run. Needs Xvfb and xdotool.
set -euo pipefail

installer="$1"
export WINEPREFIX="$2"
# No Mono or Gecko installer, and no menu entries on the host for the
# shortcuts the installer makes.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" WINEARCH=win64
export LC_ALL=ja_JP.UTF-8
unset WAYLAND_DISPLAY

source "$(dirname "${BASH_SOURCE[0]}")/wine_session.sh"

[ -f "$installer" ] || fail "no installer at $installer"
begin_session installer

# Runs a Wine command with a time limit, its output kept in the work folder.
w() {
    timeout 120 wine "$@" </dev/null 2>>"$work/wine.log"
}
# Waits until every program of the prefix has ended and its registry is on disk.
settle() {
    timeout 120 wineserver -w </dev/null >/dev/null 2>&1 || fail "the programs of the prefix did not end"
}
# The Unix path of Windows path $1, through drive_c rather than dosdevices/c:.
unix_path() {
    local path
    path="$(timeout 60 winepath -u "$1" </dev/null 2>>"$work/wine.log" | tr -d '\r')"
    realpath -m "$path"
}
# The path of $1 as snapshot lists it.
listed() {
    printf './%s' "$(realpath -m --relative-to="$(realpath "$WINEPREFIX/drive_c")" "$1")"
}
# The expansion of %$1% in the prefix.
win_var() {
    w cmd /c "echo %$1%" | tr -d '\r\n'
}
# Every file and folder of the prefix's drive C:, and every registry key with
# its values, one a line, in a stable order. Wine stamps each key with the time
# it was written; the stamps are left out.
snapshot() {
    (cd "$WINEPREFIX/drive_c" && find . -mindepth 1 | LC_ALL=C sort) >"$work/$1.files"
    cat "$WINEPREFIX"/*.reg | sed 's/^\(\[.*\]\) [0-9]*$/\1/' | grep -v '^#time=' | LC_ALL=C sort >"$work/$1.reg"
}

# A private X server for the program's window.
start_x_server

rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
timeout 300 wineboot -i </dev/null >/dev/null 2>&1 || fail "wineboot could not make $WINEPREFIX"
settle
snapshot before

# The install, silent. The user's own folders, as the installer should use them.
w "$installer" /S || fail "the installer ended with status $?: $(tail -n 5 "$work/wine.log")"
settle
local_appdata="$(win_var LOCALAPPDATA)"
appdata="$(win_var APPDATA)"
programdata="$(win_var ProgramData)"
instdir_win="$local_appdata\\Programs\\dprbackup"
instdir="$(unix_path "$instdir_win")"
menu="$(unix_path "$appdata\\Microsoft\\Windows\\Start Menu\\Programs\\dprbackup")"
[ -d "$instdir" ] || fail "nothing installed in $instdir_win"

# dprbackup.installed is the mark of an installed program, which the installer
# writes; the program then keeps its settings under %APPDATA%\dprbackup.
expected_files=(GPL-3.txt LGPL-3.txt LICENSE.txt THIRD-PARTY-NOTICES.txt Uninstall.exe dprbackup.exe
                dprbackup.installed dprbackupc.exe)
actual="$(cd "$instdir" && LC_ALL=C ls -1 | tr '\n' ' ')"
want="$(printf '%s\n' "${expected_files[@]}" | LC_ALL=C sort | tr '\n' ' ')"
[ "$actual" = "$want" ] || fail "$instdir_win holds [$actual], not [$want]"
grep -q '^MIT License' "$instdir/LICENSE.txt" || fail "LICENSE.txt is not the MIT licence"
grep -q 'GNU LESSER GENERAL PUBLIC LICENSE' "$instdir/LGPL-3.txt" || fail "LGPL-3.txt is not the LGPL"
grep -q 'GNU GENERAL PUBLIC LICENSE' "$instdir/GPL-3.txt" || fail "GPL-3.txt is not the GPL"
grep -q 'qt6-base' "$instdir/THIRD-PARTY-NOTICES.txt" || fail "THIRD-PARTY-NOTICES.txt does not name Qt's source"
actual="$(cd "$menu" 2>/dev/null && LC_ALL=C ls -1 | tr '\n' ' ' || true)"
[ "$actual" = "Uninstall.lnk dprbackup.lnk " ] || fail "the user's Start menu folder dprbackup holds [$actual]"

# Nothing else on drive C: (no all-users folder, no Start menu for all users).
snapshot installed
# The folder of per-user programs may be new too.
added="$(LC_ALL=C comm -13 "$work/before.files" "$work/installed.files" |
         grep -v -F -e "$(listed "$instdir")" -e "$(listed "$menu")" |
         grep -v -x -F -e "$(listed "$(dirname "$instdir")")" || true)"
[ -z "$added" ] || fail "the installer also made:
$added"
all_users="$(unix_path "$programdata")"
[ ! -e "$all_users/Programs/dprbackup" ] || fail "the installer wrote into $programdata\\Programs"
[ ! -e "$all_users/Microsoft/Windows/Start Menu/Programs/dprbackup" ] || fail "the installer made an all-users Start menu entry"

# The uninstall entry and the install folder's key, for this user only.
uninstall_key='Software\Microsoft\Windows\CurrentVersion\Uninstall\dprbackup'
entry="$(w reg query "HKCU\\$uninstall_key" /v UninstallString | tr -d '\r')" ||
    fail "no uninstall entry under HKCU\\$uninstall_key"
case "$entry" in
    *"\"$instdir_win\\Uninstall.exe\""*) ;;
    *) fail "the uninstall entry reads: $entry" ;;
esac
if w reg query "HKLM\\$uninstall_key" >/dev/null; then
    fail "an uninstall entry under HKLM\\$uninstall_key"
fi
w reg query 'HKCU\Software\dprbackup\dprbackup' >/dev/null || fail "no key HKCU\\Software\\dprbackup\\dprbackup"

# The program, started from its shortcut, shows its window and ends by File >
# Exit, which writes its settings for this user.
(cd "$work" && exec timeout 240 wine start /wait /unix "$menu/dprbackup.lnk" </dev/null >"$work/app.log" 2>&1) &
app_pid=$!
find_window() {
    window="$(timeout 10 xdotool search --onlyvisible --name '^Form1$' 2>/dev/null | head -n 1)"
    [ -n "$window" ]
}
wait_for 120 "the installed program's window Form1" find_window
wait_for 20 "the keyboard focus on Form1" timeout 5 xdotool windowfocus --sync "$window"
exit_by_keys "the installed program"
settle
[ -f "$(unix_path "$appdata\\dprbackup\\dprbackup.ini")" ] || fail "the installed program wrote no %APPDATA%\\dprbackup\\dprbackup.ini"

# The uninstall, silent. The uninstaller runs from a copy of itself in a
# folder of the user's Temp, which it leaves to the system to delete at its
# next start; a restart of the prefix stands for that. The system deletes the
# folder before the file in it (the order the uninstaller asks for), so an
# empty folder may stay there, as on Windows; it is the one thing allowed.
w "$instdir_win\\Uninstall.exe" /S || fail "the uninstaller ended with status $?"
settle
timeout 120 wineboot -r </dev/null >/dev/null 2>&1 || fail "wineboot -r failed"
settle
snapshot after

temp="$(listed "$(unix_path "$(win_var TEMP)")")"
left=""
while IFS= read -r path; do
    [ -n "$path" ] || continue
    case "$path" in
        "$temp"/~nsu*.tmp)
            [ -d "$WINEPREFIX/drive_c/$path" ] && [ -z "$(ls -A "$WINEPREFIX/drive_c/$path")" ] && continue ;;
    esac
    left+="$path"$'\n'
done < <(LC_ALL=C comm -13 "$work/before.files" "$work/after.files")
[ -z "$left" ] || fail "the uninstaller left on drive C:
$left"
left="$(LC_ALL=C comm -13 "$work/before.reg" "$work/after.reg" | grep -i 'dprbackup' || true)"
[ -z "$left" ] || fail "the uninstaller left in the registry:
$left"
echo "Installer under Wine: ${#expected_files[@]} files in $instdir_win, 2 shortcuts in the user's Start menu, the entry under HKCU; the program started from its shortcut; after the uninstall nothing of it is left"
