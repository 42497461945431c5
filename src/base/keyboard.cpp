#include "base/keyboard.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>

#include "base/output_file.h"
#include "base/threads.h"

namespace vexil {

namespace {

struct termios saved_termios;  // as the shell left the terminal
struct termios raw_termios;    // while keys are watched
volatile sig_atomic_t termios_saved = 0;

bool in_foreground() { return tcgetpgrp(STDIN_FILENO) == getpgrp(); }

// Back in the foreground the shell may have reset the terminal: whether it
// came back by fg after bg (no SIGCONT then), or any other way, keys are
// watched again.
void rearm_terminal() {
    struct termios now;
    if (!termios_saved || tcgetattr(STDIN_FILENO, &now) != 0 || !(now.c_lflag & (ICANON | ECHO))) return;
    now.c_lflag &= ~(ICANON | ECHO);
    now.c_cc[VMIN] = 1;
    now.c_cc[VTIME] = 0;
    if (termios_saved && in_foreground()) tcsetattr(STDIN_FILENO, TCSANOW, &now);
}

// Only the foreground may set the terminal (a background job would be
// stopped for it); a job continued in the background left it to the shell.
void restore_terminal() {
    if (termios_saved && in_foreground()) tcsetattr(STDIN_FILENO, TCSANOW, &saved_termios);
    termios_saved = 0;
}

void on_signal(int sig) {
    const bool restore = termios_saved;
    termios_saved = 0;  // the watcher must not arm the terminal again
    if (restore && in_foreground()) tcsetattr(STDIN_FILENO, TCSANOW, &saved_termios);
    discard_output_from_signal();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// Ctrl-Z: the shell gets its terminal back while the program is stopped.
void on_stop(int) {
    if (termios_saved) tcsetattr(STDIN_FILENO, TCSANOW, &saved_termios);
    std::signal(SIGTSTP, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    std::raise(SIGTSTP);
    std::signal(SIGTSTP, on_stop);  // continued
}

// Continued in the foreground (fg): keys are watched again.  Continued in
// the background (bg) the terminal stays the shell's.
void on_continue(int) {
    if (termios_saved && in_foreground()) tcsetattr(STDIN_FILENO, TCSANOW, &raw_termios);
}

}  // namespace

void install_signal_cleanup() {
    // A closed pipe (SIGPIPE) or the file-size limit (SIGXFSZ) end the run like
    // the other signals; ignored, the failed write is reported instead.  The
    // timers' and the user signals, and the processor-time limit, are what
    // batch schedulers send before they stop a job: each ends the run as the
    // signal would, without the temporary file.
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM,
                    SIGPROF}) {
        // A signal ignored from the start (nohup, the background of a
        // script) stays ignored.
        struct sigaction old = {};
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        struct sigaction sa = {};
        sa.sa_handler = on_signal;
        sigemptyset(&sa.sa_mask);
        sigaction(sig, &sa, nullptr);
    }
}

void KeyWatch::start(bool lockout) {
    if (lockout || active_ || !isatty(STDIN_FILENO)) return;
    struct termios t;
    if (tcgetattr(STDIN_FILENO, &t) != 0) return;
    if (pipe(wake_) != 0) return;
    saved_termios = t;
    t.c_lflag &= ~(ICANON | ECHO);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    raw_termios = t;
    termios_saved = 1;
    // A background job would be stopped for changing the terminal; it is
    // armed once it comes to the foreground (`vexil ... &`, then fg).
    if (in_foreground()) tcsetattr(STDIN_FILENO, TCSANOW, &raw_termios);
    std::signal(SIGTSTP, on_stop);
    std::signal(SIGCONT, on_continue);
    active_ = true;
    // Without a thread for it no key is watched.
    if (!try_start_thread([this] { watch(); }, watcher_)) stop();
}

void KeyWatch::watch() {
    struct pollfd fds[2] = {{wake_[0], POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    for (;;) {
        // Looks at the foreground every 100 ms.  In the background the
        // input is the shell's: only the wake pipe is watched.
        const bool foreground = in_foreground();
        if (foreground) rearm_terminal();
        int n = poll(fds, foreground ? 2 : 1, 100);
        if (n <= 0) continue;
        if (fds[0].revents) return;  // stop() asks the watcher to end
        if (foreground && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) && in_foreground()) {
            pressed_.store(true, std::memory_order_relaxed);
            return;
        }
    }
}

void KeyWatch::stop() {
    if (!active_) return;
    char byte = 0;
    if (write(wake_[1], &byte, 1) < 0) {
    }
    if (watcher_.joinable()) watcher_.join();
    close(wake_[0]);
    close(wake_[1]);
    std::signal(SIGTSTP, SIG_DFL);
    std::signal(SIGCONT, SIG_DFL);
    if (pressed() && in_foreground()) tcflush(STDIN_FILENO, TCIFLUSH);  // the key must not reach the shell
    restore_terminal();
    active_ = false;
}

}  // namespace vexil
