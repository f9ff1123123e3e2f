#!/usr/bin/env bash
# The console companion dprbackupc.exe under Wine, as scripts and the IDEs'
# build events run it, with no display: from `cmd /c` with its output
# redirected to files, and from a batch file that reads %ERRORLEVEL% after each
# run. Each run must have ended when cmd goes on (the backup folder whole, the
# output in the file), its list is UTF-8, and its exit code is the status: 0
# done, 1 a copy failed, 2 the project missing, 64 a wrong option. The project
# lies in a Japanese folder, with a unit whose CP932 name ends its first
# character in the byte 0x5C and a Hangul unit; then the same 230 characters
# deep, where the copies' paths pass MAX_PATH. The companion reads the
# settings of the window program beside it, dprbackup.ini.
#
#   wine_command_line.sh DPRBACKUPC_EXE DPRBACKUP_EXE WINE_PREFIX
set -euo pipefail

companion="$1"
window="$2"
export WINEPREFIX="$3"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
export LC_ALL=ja_JP.UTF-8
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

source "$(dirname "${BASH_SOURCE[0]}")/wine_session.sh"
begin_session cli

if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    timeout 300 wineboot -i </dev/null >/dev/null 2>&1 || fail "wineboot could not make $WINEPREFIX"
fi

# The Windows path of absolute Unix path $1, on Wine's drive Z: (the Unix
# root); winepath cuts a path past MAX_PATH.
win() {
    local path="$1"
    printf 'Z:%s' "${path//\//\\}"
}

# The program as the zip lays it out: both executables in a folder of their own.
app="$work/app"
mkdir -p "$app"
cp "$companion" "$app/dprbackupc.exe"
cp "$window" "$app/dprbackup.exe"
export DPRC
DPRC="$(win "$app/dprbackupc.exe")"

cp9() { printf '%s' "$1" | iconv -f UTF-8 -t CP932; }
make_project() {
    local dir="$1"
    mkdir -p "$dir/sub"
    { cp9 $'program Main;\r\n\r\nuses\r\n  QForms,\r\n  Unit1 in \'Unit1.pas\' {Form1},\r\n  Unit2 in \'sub\\Unit2.pas\',\r\n'
      printf '%s' $'  한글 in \'한글.pas\',\r\n'
      cp9 $'  表示 in \'表示.pas\';\r\n\r\n{$R *.res}\r\n\r\nbegin\r\nend.\r\n'
    } >"$dir/Main.dpr"
    printf 'res' >"$dir/Main.res"
    printf 'unit Unit1;' >"$dir/Unit1.pas"
    printf 'object Form1' >"$dir/Unit1.dfm"
    printf 'unit Unit2;' >"$dir/sub/Unit2.pas"
    printf 'unit 表示;' >"$dir/表示.pas"
    printf 'unit 한글;' >"$dir/한글.pas"
}
list=$'Main.dpr\nMain.res\nUnit1.pas\nUnit1.dfm\nUnit2.pas\n한글.pas\n表示.pas'

# Runs a cmd.exe line, given word by word, with a time limit; its exit code
# is the line's. Wine joins the words with blanks into cmd's command line,
# quoting a word that holds one, so the words here hold none.
cmd_line() {
    timeout 120 wine cmd /c "$@" </dev/null 2>>"$work/wine.log"
}

# The checks of one project folder $1.
check_project() {
    local dir="$1" name
    name="$(basename "$dir")"
    local project backup
    project="$(win "$dir/Main.dpr")"
    backup="$dir/${name}_Main_backup"

    # cmd /c with both outputs redirected: the run has ended when cmd returns.
    local status=0
    cmd_line %DPRC% --backup "$project" '>' "$(win "$work/out.txt")" '2>' "$(win "$work/err.txt")" || status=$?
    [ "$status" -eq 0 ] || fail "cmd /c: status $status for the BackUp of $dir: $(cat "$work/err.txt")"
    [ "$(cat "$work/out.txt")" = "$list" ] || fail "cmd /c: the output file holds
$(cat "$work/out.txt")
instead of
$list"
    [ ! -s "$work/err.txt" ] || fail "cmd /c: standard error holds $(cat "$work/err.txt")"
    for pair in Main.dpr:Main.dpr Main.res:Main.res Unit1.pas:Unit1.pas Unit1.dfm:Unit1.dfm \
                sub/Unit2.pas:Unit2.pas 表示.pas:表示.pas 한글.pas:한글.pas; do
        cmp -s "$dir/${pair%%:*}" "$backup/${pair#*:}" || fail "cmd /c: ${pair#*:} in $backup is not a copy of ${pair%%:*}"
    done

    # A batch file, as a build event or a scheduled task runs one: %ERRORLEVEL%
    # after each run, the output redirected. Written in ASCII: the paths come
    # from %~dp0 (the batch file's folder, the project's) and %DPRC%.
    rm -rf "$backup"
    mkdir -p "$backup/Unit1.pas" # a folder where a copy goes: that copy fails
    printf '%s\r\n' '@echo off' \
        '"%DPRC%" --backup "%~dp0Main.dpr" > "%~dp0out.txt" 2> "%~dp0err.txt"' \
        '> "%~dp0status.txt" echo backup=%ERRORLEVEL%' \
        '"%DPRC%" --list "%~dp0Main.dpr" --quiet' \
        '>> "%~dp0status.txt" echo list=%ERRORLEVEL%' \
        '"%DPRC%" --backup "%~dp0Gone.dpr" 2> "%~dp0gone.txt"' \
        '>> "%~dp0status.txt" echo missing=%ERRORLEVEL%' \
        '"%DPRC%" --backup "%~dp0Main.dpr" --bogus 2> nul' \
        '>> "%~dp0status.txt" echo usage=%ERRORLEVEL%' \
        'exit /b 0' >"$dir/run.bat"
    cmd_line "$(win "$dir/run.bat")" || fail "the batch file ended with status $?"
    local want=$'backup=1\nlist=0\nmissing=2\nusage=64'
    [ "$(tr -d '\r' <"$dir/status.txt")" = "$want" ] || fail "the batch file saw
$(tr -d '\r' <"$dir/status.txt")
instead of
$want"
    [ "$(cat "$dir/out.txt")" = "${list/Unit1.pas$'\n'/}" ] || fail "the batch file's output holds $(cat "$dir/out.txt")"
    grep -qF 'Unit1.pas : ' "$dir/err.txt" || fail "standard error names no failed Unit1.pas: $(cat "$dir/err.txt")"
    grep -qF "$(win "$dir/Gone.dpr")" "$dir/gone.txt" || fail "no text for the missing project: $(cat "$dir/gone.txt")"
    rm -f "$dir"/{out,err,gone,status}.txt "$dir/run.bat"
    leftovers="$(find "$dir" -name '*.dprtmp-*' | head -n 5)"
    [ -z "$leftovers" ] || fail "the command line left its own files behind: $leftovers"
}

make_project "$work/計算プロジェクト"
check_project "$work/計算プロジェクト"

# The same 230 characters deep.
deep="$work/計算プロジェクト"
while [ $((2 + ${#deep})) -lt 230 ]; do
    deep="$deep/$(head -c 50 /dev/zero | tr '\0' d)"
done
make_project "$deep"
check_project "$deep"

# The settings of the window program beside it: its save folder, and a
# settings file that no run writes.
mkdir -p "$work/save"
printf '[Save]\r\nEdit2=%s\r\nRadioBtn=0\r\n' "$(win "$work/save")" >"$app/dprbackup.ini"
cp "$app/dprbackup.ini" "$work/settings.before"
cmd_line %DPRC% --units "$(win "$work/計算プロジェクト/Main.dpr")" '>' nul || fail "--units ended with status $?"
[ -f "$work/save/計算プロジェクト_Main_Units/表示.pas" ] || fail "--units did not take the save folder of dprbackup.ini"
cmp -s "$app/dprbackup.ini" "$work/settings.before" || fail "a command-line run wrote dprbackup.ini"
[ ! -e "$app/dprbackupc.ini" ] || fail "the companion made a settings file of its own"

echo "dprbackupc.exe under Wine: cmd /c with redirects and a batch file (statuses 0, 1, 2, 64), a Japanese project and one 230 characters deep, the window program's settings read and not written"
