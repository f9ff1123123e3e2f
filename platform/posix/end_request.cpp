// Requests to end the program: SIGTERM, SIGINT and SIGHUP. The handler only
// writes a byte to a pipe; a thread of its own reads it and calls wake.
#include "platform/os.h"

#include <cerrno>
#include <csignal>
#include <functional>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace os {

namespace {

int g_pipe[2] = {-1, -1};

extern "C" void NoteEndRequest(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

bool on_end_request(std::function<void()> wake)
{
    if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC) != 0)
        return false;
    // A full pipe holds requests enough: the write never blocks the handler.
    ::fcntl(g_pipe[1], F_SETFL, O_NONBLOCK);
    std::thread([wake = std::move(wake)] {
        // The thread takes no signal of its own: they go to the program's threads.
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, nullptr);
        for (;;) {
            char byte;
            const ssize_t got = ::read(g_pipe[0], &byte, 1);
            if (got == 1)
                wake();
            else if (got == 0 || errno != EINTR)
                return;
        }
    }).detach();
    struct sigaction action {};
    action.sa_handler = NoteEndRequest;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
    return true;
}

} // namespace os
