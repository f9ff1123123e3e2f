// The program's start, from spawning the process to its first window on the
// screen, against a bare Qt window program measured the same way.
//
// Both run as they are, on a private Xvfb server with no window manager. A
// probe connected to that server watches the root window: it sees the program's
// top-level window created, puts a DAMAGE watch on it at once (before anything
// can be drawn in it), and notes the moment the window is mapped and the moment
// its first contents are drawn into it. The first drawing is the figure: the
// window is then on the screen with something in it. Nothing is polled, and the
// programs need no option or variable of their own for this. The four programs
// start in turn, round after round (see bench::Interleave).
//   dprbackup_bench_start [--quick] [--rounds N]
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/bench_support.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int keepFd = -1)
{
    std::vector<char*> a;
    for (const std::string& s : argv)
        a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    std::vector<char*> e;
    for (const std::string& s : env)
        e.push_back(const_cast<char*>(s.c_str()));
    e.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (keepFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, keepFd, 3);
    pid_t pid = -1;
    if (posix_spawnp(&pid, a[0], &actions, nullptr, a.data(), e.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void Stop(pid_t pid)
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// The environment of this process with the given variables set.
std::vector<std::string> EnvWith(const std::vector<std::string>& vars)
{
    std::vector<std::string> env;
    for (char** p = environ; *p; ++p) {
        bool replaced = false;
        for (const std::string& v : vars)
            if (std::strncmp(*p, v.c_str(), v.find('=') + 1) == 0)
                replaced = true;
        if (!replaced)
            env.push_back(*p);
    }
    env.insert(env.end(), vars.begin(), vars.end());
    return env;
}

// A private X server and the probe's connection to it.
class Screen {
public:
    Screen()
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return;
        server_ = Spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
                        EnvWith({}), fds[1]);
        ::close(fds[1]);
        // Xvfb writes its display number to fd 3 once it accepts clients.
        std::string number;
        char c;
        pollfd p{fds[0], POLLIN, 0};
        while (::poll(&p, 1, 10000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        if (number.empty())
            return;
        display_ = ":" + number;
        conn_ = xcb_connect(display_.c_str(), nullptr);
        if (xcb_connection_has_error(conn_))
            return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
        const xcb_query_extension_reply_t* ext = xcb_get_extension_data(conn_, &xcb_damage_id);
        if (!ext || !ext->present)
            return;
        damageEvent_ = ext->first_event + XCB_DAMAGE_NOTIFY;
        free(xcb_damage_query_version_reply(conn_, xcb_damage_query_version(conn_, 1, 1), nullptr));
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(conn_, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(conn_);
        ready_ = true;
    }
    ~Screen()
    {
        if (conn_)
            xcb_disconnect(conn_);
        Stop(server_);
    }

    bool Ready() const { return ready_; }
    const std::string& Display() const { return display_; }

    struct Times {
        double mapped = -1;  // seconds from spawn to the window's map
        double drawn = -1;   // seconds from spawn to the first drawing into it
    };

    // Starts the program, waits for its first window to be drawn, and ends it.
    Times Measure(const std::vector<std::string>& program)
    {
        Times t;
        Drain();
        const auto env = EnvWith({"DISPLAY=" + display_, "QT_QPA_PLATFORM=xcb"});
        const auto start = Clock::now();
        const pid_t pid = Spawn(program, env);
        if (pid < 0)
            return t;
        std::set<xcb_window_t> watched;
        xcb_window_t shown = 0;
        const auto deadline = start + std::chrono::seconds(20);
        while (t.drawn < 0 && Clock::now() < deadline) {
            xcb_generic_event_t* ev = xcb_poll_for_event(conn_);
            if (!ev) {
                pollfd p{xcb_get_file_descriptor(conn_), POLLIN, 0};
                ::poll(&p, 1, 100);
                if (xcb_connection_has_error(conn_))
                    break;
                continue;
            }
            const auto now = Clock::now();
            const uint8_t type = ev->response_type & 0x7f;
            if (type == XCB_CREATE_NOTIFY) {
                auto* e = reinterpret_cast<xcb_create_notify_event_t*>(ev);
                if (e->parent == root_ && !e->override_redirect) {
                    xcb_damage_create(conn_, xcb_generate_id(conn_), e->window,
                                      XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
                    xcb_flush(conn_);
                    watched.insert(e->window);
                }
            } else if (type == XCB_MAP_NOTIFY) {
                auto* e = reinterpret_cast<xcb_map_notify_event_t*>(ev);
                if (!shown && watched.count(e->window)) {
                    shown = e->window;
                    t.mapped = std::chrono::duration<double>(now - start).count();
                }
            } else if (type == damageEvent_) {
                auto* e = reinterpret_cast<xcb_damage_notify_event_t*>(ev);
                if (shown && e->drawable == shown)
                    t.drawn = std::chrono::duration<double>(now - start).count();
            }
            free(ev);
        }
        Stop(pid);
        return t;
    }

private:
    // Reads and drops what the last program left: a round trip, then every event.
    void Drain()
    {
        free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
        while (xcb_generic_event_t* ev = xcb_poll_for_event(conn_))
            free(ev);
    }

    pid_t server_ = -1;
    std::string display_;
    xcb_connection_t* conn_ = nullptr;
    xcb_window_t root_ = 0;
    uint8_t damageEvent_ = 0;
    bool ready_ = false;
};

// One start of the program, timed to its first drawn window; the time to its
// mapped window goes into mapped.
bench::Step Start(Screen& screen, const std::string& name, const std::vector<std::string>& program,
                  std::vector<double>& mapped)
{
    return {name, nullptr, [&screen, program, &mapped] {
                const Screen::Times t = screen.Measure(program);
                mapped.push_back(t.mapped);
                return t.drawn;
            }};
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = bench::ParseOptions(argc, argv, 15, 5).rounds;
    Screen s;
    if (!s.Ready()) {
        std::fprintf(stderr, "Xvfb with the DAMAGE extension could not be started\n");
        return 1;
    }
    std::vector<double> mappedBare;
    std::vector<double> mappedProgram;
    std::vector<double> unused[2];
    const auto t = bench::Interleave("start", {Start(s, "bare window", {DPRBACKUP_BENCH_BARE_WINDOW}, mappedBare),
                                               Start(s, "one label", {DPRBACKUP_BENCH_BARE_WINDOW, "--label"}, unused[0]),
                                               Start(s, "label and menu", {DPRBACKUP_BENCH_BARE_WINDOW, "--menu"}, unused[1]),
                                               Start(s, "dprbackup", {DPRBACKUP_BENCH_PROGRAM}, mappedProgram)},
                                     rounds);
    // The untimed first round is not among the times.
    mappedBare.erase(mappedBare.begin());
    mappedProgram.erase(mappedProgram.begin());
    const int missed = bench::PrintRatios(
        "Start-up",
        {{"Start to first drawn window: dprbackup", "bare Qt window", &t[3], &t[0], 1.5},
         {"Start to mapped window: dprbackup", "bare Qt window", &mappedProgram, &mappedBare, 1.5},
         {"Start to first drawn window: one label", "bare Qt window", &t[1], &t[0], 0},
         {"Start to first drawn window: dprbackup", "window with one label", &t[3], &t[1], 0},
         {"Start to first drawn window: label and menu", "window with one label", &t[2], &t[1], 0},
         {"Start to first drawn window: dprbackup", "window with a label and a menu bar", &t[3], &t[2], 0}});
    std::printf("\n%d start-up figure(s) missed their target\n", missed);
    return 0;
}
