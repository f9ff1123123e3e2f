# Shared by the end-to-end scripts under Wine, sourced after WINEPREFIX is set:
# failing with a message, polling with a time limit, a work folder removed at the
# end together with the program, the prefix's server and the X server, a private
# X server, and the program's end by File > Exit.
#
#   begin_session NAME    makes $work (dprbackup-NAME-XXXXXX) and the trap that cleans up
#   start_x_server        starts Xvfb on a display of its own and exports DISPLAY
#   exit_by_keys WHAT     File > Exit on the focused window, then checks that
#                         $app_pid ended with status 0
#   windows_drawn_by_wine the prefix's windows framed by Wine itself (once the prefix is made)

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Polls a command until it succeeds; fails after $1 seconds with message $2.
# Every command polled or sent has a time limit of its own, so nothing waits forever.
wait_for() {
    local limit="$1" what="$2"
    shift 2
    local deadline=$((SECONDS + limit))
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || fail "timed out after ${limit} s waiting for $what"
        sleep 0.2
    done
}

begin_session() {
    work="$(mktemp -d "${TMPDIR:-/tmp}/dprbackup-$1-XXXXXX")"
    xvfb_pid=""
    app_pid=""
    trap end_session EXIT
}

end_session() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    wineserver -k </dev/null >/dev/null 2>&1 || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}

# A private X server; it writes its display number once it is ready.
start_x_server() {
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" </dev/null >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    wait_for 30 "the X server" test -s "$work/display"
    export DISPLAY=":$(head -n 1 "$work/display")"
}

# The private X server has no window manager. A window left to one (Wine's
# default) is hidden only once the manager has said it is shown (WM_STATE), and
# with no manager Wine waits two seconds for that at each hiding, the window
# frozen meanwhile: a progress dialog stayed two seconds after its work. Framed
# and captioned by Wine itself instead, as Windows does it, a window goes at once.
windows_drawn_by_wine() {
    timeout 60 wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1 ||
        fail "could not have Wine frame its windows itself"
}

exit_by_keys() {
    local what="${1:-the program}"
    timeout 10 xdotool key --delay 200 alt+f e
    ended() { ! kill -0 "$app_pid" 2>/dev/null; }
    wait_for 30 "$what to end after File > Exit" ended
    local status=0
    wait "$app_pid" || status=$?
    app_pid=""
    [ "$status" -eq 0 ] || fail "$what ended with status $status: $(tail -n 20 "$work/app.log")"
}
