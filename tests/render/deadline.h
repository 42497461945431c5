// Waiting for a child process with a deadline: a child that hangs is killed
// and the test fails, instead of the whole test run hanging.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace vexil_deadline {

// Longer than any child of the tests takes, shorter than ctest's TIMEOUT.
inline constexpr std::chrono::seconds kChildSeconds{60};

class Deadline {
  public:
    explicit Deadline(std::chrono::seconds span = kChildSeconds) : end_(std::chrono::steady_clock::now() + span) {}
    // Milliseconds left, at least 0.
    int left_ms() const {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end_ - std::chrono::steady_clock::now());
        return left.count() > 0 ? static_cast<int>(left.count()) : 0;
    }
    bool passed() const { return left_ms() == 0; }

  private:
    std::chrono::steady_clock::time_point end_;
};

// read(2) on `fd` that gives up at the deadline: returns what read returns,
// or -1 with the test failed when the deadline passes first.
inline ssize_t read_before(const Deadline& deadline, int fd, char* buf, size_t size) {
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, deadline.left_ms());
    if (ready <= 0) {
        ADD_FAILURE() << "no output from the child before the deadline";
        return -1;
    }
    return read(fd, buf, size);
}

// Everything `fd` gives until its end or the deadline.
inline std::string read_all_before(const Deadline& deadline, int fd) {
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = read_before(deadline, fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    return text;
}

// The wait status of `pid`; at the deadline the child is killed, reaped and
// the test failed.
inline int wait_before(const Deadline& deadline, pid_t pid) {
    int status = 0;
    for (;;) {
        const pid_t got = waitpid(pid, &status, WNOHANG);
        if (got == pid || got < 0) return status;
        if (deadline.passed()) break;
        usleep(500);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    ADD_FAILURE() << "child " << pid << " still running at the deadline: killed";
    return status;
}

}  // namespace vexil_deadline
