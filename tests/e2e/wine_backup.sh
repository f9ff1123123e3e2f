#!/usr/bin/env bash
# The real dprbackup.exe under Wine, as a user runs it: started from a fresh
# folder on a private X server, a BackUp by keys (Down to the project, Return),
# the copies checked on disk, the settings dialog's text boxes drawn, File > Exit,
# and the settings file it wrote beside itself read back. The project has a unit
# in a sub folder, a unit whose CP932 name ends its first character in the
# byte 0x5C, and a Hangul unit, named on a UTF-8 line of the CP932 source.
# A read-only unit is backed up, made writable, changed and backed up again.
# Then the same program in a folder 230 characters deep backs the same
# project up there, past the 260 characters of MAX_PATH, and leaves nothing
# of its own behind.
#
#   wine_backup.sh DPRBACKUP_EXE WINE_PREFIX
#
# DPRBACKUP_E2E_SHOTS=DIR keeps a screenshot of each step there. Needs Xvfb,
# xdotool, ImageMagick and the IPA Gothic fonts.
set -euo pipefail

exe="$1"
export WINEPREFIX="$2"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
export LC_ALL=ja_JP.UTF-8
unset WAYLAND_DISPLAY

source "$(dirname "${BASH_SOURCE[0]}")/wine_session.sh"
begin_session e2e

shot() {
    [ -n "${DPRBACKUP_E2E_SHOTS:-}" ] || return 0
    mkdir -p "$DPRBACKUP_E2E_SHOTS"
    timeout 20 import -display "$DISPLAY" -window root "$DPRBACKUP_E2E_SHOTS/$1.png" || true
}

start_x_server

# The prefix of this test has its own server, started on this display.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    timeout 300 wineboot -i </dev/null >/dev/null 2>&1 || fail "wineboot could not make $WINEPREFIX"
fi
# A Japanese Windows draws dialogs in MS UI Gothic, which Wine maps "MS Shell
# Dlg" (Qt's default font) to. Wine has no such font and takes one fontconfig
# offers, which may have far taller Windows metrics than its typographic ones
# (DejaVu Math TeX Gyre: four ems); Qt's GDI font engine then centres a text
# box's line on that height, and the text lands outside the box. IPA P Gothic
# stands in for it, as on Windows.
timeout 60 wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'MS UI Gothic' /d IPAPGothic /f \
    </dev/null >/dev/null 2>&1 || fail "could not give Wine a stand-in for MS UI Gothic"

# The program in a folder of its own, beside the project.
cp9() { printf '%s' "$1" | iconv -f UTF-8 -t CP932; }
make_project() {
    local dir="$1"
    mkdir -p "$dir/sub"
    cp "$exe" "$dir/dprbackup.exe"
    # CP932 lines around a UTF-8 one: CP932 has no Hangul.
    { cp9 $'program Main;\r\n\r\nuses\r\n  QForms,\r\n  Unit1 in \'Unit1.pas\' {Form1},\r\n  Unit2 in \'sub\\Unit2.pas\',\r\n'
      printf '%s' $'  한글 in \'한글.pas\',\r\n'
      cp9 $'  表示 in \'表示.pas\';\r\n\r\n{$R *.res}\r\n\r\nbegin\r\nend.\r\n'
    } >"$dir/Main.dpr"
    LC_ALL=C grep -qF $'\x95\x5c\x8e\xa6.pas' "$dir/Main.dpr" || fail "the project source does not hold 表示 in CP932"
    printf 'res' >"$dir/Main.res"
    printf 'unit Unit1;' >"$dir/Unit1.pas"
    printf 'object Form1' >"$dir/Unit1.dfm"
    printf 'unit Unit2;' >"$dir/sub/Unit2.pas"
    printf 'unit 表示;' >"$dir/表示.pas"  # Wine keeps file names in UTF-8 on its Unix drives
    printf 'unit 한글;' >"$dir/한글.pas"
}

start_program() {
    (cd "$1" && exec timeout 240 wine "$1/dprbackup.exe" </dev/null >"$work/app.log" 2>&1) &
    app_pid=$!
}

find_window() {
    window="$(timeout 10 xdotool search --onlyvisible --name '^Form1$' 2>/dev/null | head -n 1)"
    [ -n "$window" ]
}

expected=(Main.dpr Main.res Unit1.dfm Unit1.pas Unit2.pas 表示.pas 한글.pas)
# Down to the project, Return, and the backup folder checked file by file.
backup_by_keys() {
    local dir="$1" shots="$2"
    wait_for 120 "the main window Form1" find_window
    wait_for 20 "the keyboard focus on Form1" timeout 5 xdotool windowfocus --sync "$window"
    # The tree has the focus, on the program's own folder; its first child is the project.
    shot "$shots-start"
    timeout 10 xdotool key --delay 100 Down Return

    backup="$dir/$(basename "$dir")_Main_backup"
    all_copied() {
        local f
        for f in "${expected[@]}"; do
            [ -f "$backup/$f" ] || return 1
        done
    }
    wait_for 30 "the copies in $backup" all_copied
    shot "$shots-backup"
    actual="$(cd "$backup" && LC_ALL=C ls -1 | tr '\n' ' ')"
    want="$(printf '%s\n' "${expected[@]}" | LC_ALL=C sort | tr '\n' ' ')"
    [ "$actual" = "$want" ] || fail "the backup folder holds [$actual], not [$want]"
    for pair in Main.dpr:Main.dpr Main.res:Main.res Unit1.pas:Unit1.pas Unit1.dfm:Unit1.dfm \
                sub/Unit2.pas:Unit2.pas 表示.pas:表示.pas 한글.pas:한글.pas; do
        cmp -s "$dir/${pair%%:*}" "$backup/${pair#*:}" || fail "${pair#*:} is not a copy of ${pair%%:*}"
    done
}

app="$work/app"
make_project "$app"
# A read-only unit (a checkout that keeps its files read-only) gives a
# read-only copy; once it is made writable and changed, the next BackUp
# replaces that copy.
chmod 444 "$app/表示.pas"
start_program "$app"
backup_by_keys "$app" 1
case "$(stat -c %A "$backup/表示.pas")" in
    *w*) fail "the copy of the read-only 表示.pas is not read-only" ;;
esac
chmod 644 "$app/表示.pas"
printf 'unit 表示; { changed after the first BackUp }' >"$app/表示.pas"
timeout 10 xdotool key --delay 100 Return
replaced() { cmp -s "$app/表示.pas" "$backup/表示.pas"; }
wait_for 30 "the changed 表示.pas copied over its read-only copy" replaced
case "$(stat -c %A "$backup/表示.pas")" in
    *w*) ;;
    *) fail "the new copy of 表示.pas is read-only, its source is not" ;;
esac
shot 1-replaced

# Else > Setting: on a first run both text boxes of the dialog show "not found"
# (disabled, so in the grey text colour). Their insides are counted for pixels
# darker than the boxes' borders and backgrounds: a box whose text is drawn
# outside it, or not at all, has none. Setting is the item above the last, Options.
timeout 10 xdotool key --delay 200 alt+e Up Up Return
find_dialog() {
    dialog="$(timeout 10 xdotool search --onlyvisible --name '^パスの設定$' 2>/dev/null | head -n 1)"
    [ -n "$dialog" ]
}
wait_for 30 "the settings dialog" find_dialog
sleep 1
shot 1-settings
timeout 20 import -display "$DISPLAY" -window "$dialog" "$work/settings.png" || fail "no picture of the settings dialog"
# The insides of Edit1 and Edit2 as the dialog places them, with the height of
# their group boxes, so that a style which moves the boxes' controls down is covered.
for box in Edit1:226x32+92+48 Edit2:226x32+92+136; do
    dark="$(convert "$work/settings.png" -crop "${box#*:}" -colorspace gray -threshold 59% -negate \
            -format '%[fx:round(mean*w*h)]' info:)"
    [ "$dark" -ge 20 ] || fail "${box%%:*} of the settings dialog shows no text (${dark} dark pixels)"
done
timeout 10 xdotool key Escape
gone() { ! find_dialog; }
wait_for 30 "the settings dialog to close" gone
wait_for 20 "the keyboard focus back on Form1" timeout 5 xdotool windowfocus --sync "$window"

# File > Exit; the settings dialog writes dprbackup.ini on the way out.
exit_by_keys

ini="$app/dprbackup.ini"
[ -f "$ini" ] || fail "no dprbackup.ini beside the program"
# Wine's profile functions choose their own layout (line ends, blank lines);
# the sections, keys and values are what the first run writes.
got="$(tr -d '\r' <"$ini" | grep -v '^$')"
want_ini=$'[Open]\nEdit1=not found\nRadioBtn=1\n[Save]\nEdit2=not found\nRadioBtn=1'
[ "$got" = "$want_ini" ] || fail "dprbackup.ini reads
$got
instead of
$want_ini"
# The same in a folder whose Windows path (Z:\...) is at least 230 characters:
# the copies lie past 260, the private folder's names further still.
deep="$work"
while [ $((2 + ${#deep})) -lt 230 ]; do
    deep="$deep/$(head -c 50 /dev/zero | tr '\0' d)"
done
make_project "$deep"
start_program "$deep"
backup_by_keys "$deep" 2
leftovers="$(find "$work" -name '*.dprtmp-*' | head -n 5)"
[ -z "$leftovers" ] || fail "the program left its own files behind: $leftovers"
exit_by_keys
[ -f "$deep/dprbackup.ini" ] || fail "no dprbackup.ini beside the program in the deep folder"

echo "dprbackup.exe under Wine: BackUp of 7 files by keys, a read-only unit's copy replaced once it changed, the settings dialog's text boxes drawn, Exit, dprbackup.ini written; the same 230 characters deep"
