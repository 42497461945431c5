// The program run as a process in a directory of its own: its exit status,
// the signal that ended it and its output, with the standard input, output,
// umask, user and signal a test sets up; and the fixture that makes and
// removes the directory.
#pragma once

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "render/deadline.h"
namespace classic_process {

struct Outcome {
    int status = -1;  // exit status, or -1 when the process did not exit
    int signal = 0;   // the signal that ended it, if one did
    std::string output;
};

struct ChildSetup {
    mode_t umask_value = 022;
    uid_t uid = 0;  // 0: keep the current user
    enum class Input { null, pipe, file, closed } input = Input::null;
    std::string stdin_text;  // what the pipe or the file holds
    // Standard output: shared with standard error (the outcome's output),
    // this descriptor of the test's, or closed.
    int stdout_fd = -1;
    bool stdout_closed = false;
    int signal = 0;  // sent `signal_after` microseconds after the start
    useconds_t signal_after = 0;
};

// Runs the program in `dir` with the given arguments.
inline Outcome run_vexil(const std::string& dir, const std::vector<std::string>& args, const ChildSetup& setup = {}) {
    int out[2], in[2];
    if (pipe(out) != 0 || pipe(in) != 0) return {};
    // Written before the program starts, so that it may end without reading.
    if (setup.input == ChildSetup::Input::pipe &&
        write(in[1], setup.stdin_text.data(), setup.stdin_text.size()) < 0)
        return {};
    // A file for standard input is made in the test's own folder, and gone
    // again before the program starts; its name is made before the fork.
    std::string stdin_name = dir + "/stdin-XXXXXX";
    pid_t pid = fork();
    if (pid == 0) {
        dup2(setup.stdout_fd >= 0 ? setup.stdout_fd : out[1], STDOUT_FILENO);
        dup2(out[1], STDERR_FILENO);
        switch (setup.input) {
            case ChildSetup::Input::null: dup2(open("/dev/null", O_RDONLY), STDIN_FILENO); break;
            case ChildSetup::Input::pipe: dup2(in[0], STDIN_FILENO); break;
            case ChildSetup::Input::file: {
                char* name = stdin_name.data();
                int fd = mkstemp(name);
                if (fd < 0 || write(fd, setup.stdin_text.data(), setup.stdin_text.size()) < 0) _exit(124);
                unlink(name);
                lseek(fd, 0, SEEK_SET);
                dup2(fd, STDIN_FILENO);
                break;
            }
            case ChildSetup::Input::closed: close(STDIN_FILENO); break;
        }
        close(out[0]);
        close(in[1]);
        umask(setup.umask_value);
        if (chdir(dir.c_str()) != 0) _exit(126);
        if (setup.uid != 0 && (setgid(setup.uid) != 0 || setuid(setup.uid) != 0)) _exit(125);
        if (setup.stdout_closed) close(STDOUT_FILENO);
        // Whatever the test runner ignores, the program meets the defaults.
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ}) signal(sig, SIG_DFL);
        std::vector<char*> argv = {const_cast<char*>(VEXIL_BINARY)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(VEXIL_BINARY, argv.data());
        _exit(127);
    }
    if (setup.signal) {
        usleep(setup.signal_after);
        kill(pid, setup.signal);
    }
    close(out[1]);
    close(in[0]);
    close(in[1]);
    Outcome result;
    const vexil_deadline::Deadline deadline;
    result.output = vexil_deadline::read_all_before(deadline, out[0]);
    close(out[0]);
    const int wstatus = vexil_deadline::wait_before(deadline, pid);
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    result.signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
    return result;
}

// A fresh directory per test, removed afterwards.
class ProcessTest : public testing::Test {
  protected:
    void SetUp() override {
        std::string templ = testing::TempDir() + "vexil-safety-XXXXXX";
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        dir_ = templ;
        chmod(dir_.c_str(), 0755);
        write_file("water.coo", "8 0.0 0.0 0.0\n1 0.76 0.59 0.0\n1 -0.76 0.59 0.0\n");
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    void write_file(const std::string& name, const std::string& text, mode_t mode = 0644) const {
        std::ofstream(path(name), std::ios::binary) << text;
        chmod(path(name).c_str(), mode);
    }
    std::string read_file(const std::string& name) const {
        std::ifstream f(path(name), std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    std::set<std::string> entries() const {
        std::set<std::string> names;
        if (DIR* d = opendir(dir_.c_str())) {
            while (dirent* e = readdir(d)) {
                std::string n = e->d_name;
                if (n != "." && n != "..") names.insert(n);
            }
            closedir(d);
        }
        return names;
    }
    Outcome run(const std::vector<std::string>& args, const ChildSetup& setup = {}) const {
        return run_vexil(dir_, args, setup);
    }

    std::string dir_;
};

// What a directory holds, each name marked with its kind: "/" a directory,
// "@" a symbolic link, "|" a FIFO, "%" a character device.
inline std::set<std::string> kinds(const std::string& dir) {
    std::set<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n == "." || n == "..") continue;
            struct stat st;
            lstat((dir + "/" + n).c_str(), &st);
            names.insert(n + (S_ISDIR(st.st_mode)    ? "/"
                              : S_ISLNK(st.st_mode)  ? "@"
                              : S_ISFIFO(st.st_mode) ? "|"
                              : S_ISCHR(st.st_mode)  ? "%"
                                                     : ""));
        }
        closedir(d);
    }
    return names;
}

}  // namespace classic_process
