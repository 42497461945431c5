// Both commands as processes under limits: threads the system refuses,
// memory that runs out in a worker, the outline's scratch, and signals in
// the middle of a trajectory.  Whatever happens, the run ends with its
// status and message and leaves no temporary file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "process.h"

namespace vexil_render_test {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;  // the sanitizers reserve address space of their own
#else
constexpr bool kSanitized = false;
#endif

// The defaults set no limit and change no user. Any `processes` other than RLIM_INFINITY also
// makes the child become another user before it starts vexil, so such a run needs a test process
// that is allowed to do that.
struct Limits {
    rlim_t address_space = RLIM_INFINITY;  // bytes
    rlim_t processes = RLIM_INFINITY;      // as the user `nobody`, whose processes they count
    std::vector<std::string> env;          // NAME=VALUE
};

// Just one of `status` and `signal` tells how the run ended. The statuses 125, 126 and 127 come
// from the child in run_limited when it cannot set the limits, enter the directory or start the
// program.
struct Ended {
    int status = -1;  // exit status; -1 when a signal ended it
    int signal = 0;
    long peak_kb = 0;  // maximum resident set
    std::string out, err;
};

// Runs vexil in `dir` under `limits`; killed when it takes more than a
// minute.
Ended run_limited(const std::string& dir, const std::vector<std::string>& args, const Limits& limits = {}) {
    // The output goes to files, not pipes, so a talkative run cannot block on a full pipe while
    // the parent only polls for its end. The names do not begin with `.vexil-`, so temporary_files
    // does not count them.
    const std::string out = dir + "/.stdout", err = dir + "/.stderr";
    const pid_t pid = fork();
    // The child leaves through _exit on each failure: a plain exit would run the handlers and
    // flush the buffers it inherited from the test process.
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        dup2(open("/dev/null", O_RDONLY), 0);
        dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666), 1);
        dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666), 2);
        // An ignored signal stays ignored across exec, so a test started under nohup, for example,
        // would pass that on to vexil. The defaults are put back first.
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ}) signal(sig, SIG_DFL);
        // putenv keeps the pointer and makes no copy. The strings belong to `limits`, which stays
        // alive in the child until execv has copied the environment.
        for (const std::string& e : limits.env) putenv(const_cast<char*>(e.c_str()));
        // The order matters: the group goes first because setgid would be refused once the user is
        // no longer root. The user changes before the program starts because RLIMIT_NPROC counts
        // per user and does not bind root.
        if (limits.processes != RLIM_INFINITY) {
            const uid_t nobody = 65534;
            if (setgid(nobody) != 0 || setuid(nobody) != 0) _exit(125);
            const rlimit n{limits.processes, limits.processes};
            if (setrlimit(RLIMIT_NPROC, &n) != 0) _exit(125);
        }
        const rlimit as{limits.address_space, limits.address_space};
        // An infinite limit is set too. A refusal ends the child with 125, as above, which the
        // table test reads as a reason to skip.
        if (setrlimit(RLIMIT_AS, &as) != 0) _exit(125);
        std::vector<char*> argv = {const_cast<char*>(VEXIL_BINARY)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        // execv finds the end of the arguments by this null pointer. The other entries borrow from
        // `args`, which must not change before the call.
        argv.push_back(nullptr);
        execv(VEXIL_BINARY, argv.data());
        _exit(127);
    }
    Ended e;
    int wstatus = 0;
    // wait4 fills in the usage of this one child. getrusage(RUSAGE_CHILDREN) would give the
    // largest resident set of all children reaped so far, and an earlier run could hide this one's
    // peak.
    rusage usage{};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (wait4(pid, &wstatus, WNOHANG, &usage) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // SIGKILL cannot be caught, so this wait may block. It also reaps the child, and the
            // result then reads as ended by SIGKILL with status -1.
            wait4(pid, &wstatus, 0, &usage);
            ADD_FAILURE() << "vexil did not end within a minute";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    e.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    e.signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
    // Linux gives ru_maxrss in KiB, which is why the table test multiplies its MiB bound by 1024.
    e.peak_kb = usage.ru_maxrss;
    e.out = slurp(out);
    e.err = slurp(err);
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return e;
}

// The temporary files left in `dir`.
int temporary_files(const std::string& dir) {
    int n = 0;
    // rfind with position 0 can match only at the start, so this is a prefix test. The iterator
    // does not go into subdirectories, so each run's own directory has to be counted by itself.
    for (const auto& f : std::filesystem::directory_iterator(dir))
        n += f.path().filename().string().rfind(".vexil-", 0) == 0;
    return n;
}

// Puts the two input files where a child that has become `nobody` can read them and write its
// picture beside them. chmod sets the modes outright, whatever the umask of the test process.
class Limited : public Folder {
  protected:
    void SetUp() override {
        Folder::SetUp();
        chmod(dir.c_str(), 0777);  // for the runs as `nobody`
        spit(path("mol.xyz"), kMolecule);
        chmod(path("mol.xyz").c_str(), 0644);
        std::filesystem::copy_file(std::string(VEXIL_EXAMPLES) + "/bucky.coo", path("bucky.coo"));
        chmod(path("bucky.coo").c_str(), 0644);
    }
};

// Each row is run once under its limits and checked for status, message, leftovers and picture.
// The rows that cap the processes are then run again on one thread without the cap, and the two
// results must agree.
TEST_F(Limited, EachFailureEndsTheRunTheUsualWay) {
    const rlim_t MiB = 1 << 20;
    struct Case {
        const char* what;
        std::vector<std::string> args;
        Limits limits;
        int status;
        const char* message;  // on standard error
        const char* picture;  // the output
        bool made;            // false: it must not be there
        long peak_mib;        // at most, when not 0
    };
    const std::vector<Case> cases = {
        {"modern: threads refused, fewer used",
         {"render", "mol.xyz", "--threads", "100000", "--size", "200x600", "-o", "many.png"},
         {RLIM_INFINITY, 16, {}}, 0, "vexil: note: the system refused a thread", "many.png", true, 0},
        {"classic: threads refused, fewer used",
         {"/ibucky.coo", "/tmany.tga", "/w300", "/h300", "/l"},
         {RLIM_INFINITY, 16, {"VEXIL_THREADS=1024"}}, 0, "vexil: note: the system refused a thread", "many.tga", true, 0},
        {"modern: a band that does not fit in memory",
         {"render", "mol.xyz", "--size", "32767x2", "--aa", "16", "--threads", "2", "-o", "wide.png"},
         {300 * MiB, RLIM_INFINITY, {}}, 1, "vexil: out of memory", "wide.png", false, 0},
        {"modern: a wide outline's scratch is the band's",
         {"render", "mol.xyz", "--size", "8000x2", "--aa", "16", "--outline", "64", "--threads", "1", "-o", "outline.png"},
         {RLIM_INFINITY, RLIM_INFINITY, {}}, 0, "", "outline.png", true, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A cap on the address space or a bound on the resident set would measure the sanitizer's
        // own memory, so those rows are left out of such builds.
        if (kSanitized && (c.limits.address_space != RLIM_INFINITY || c.peak_mib)) continue;
        const Ended e = run_limited(dir, c.args, c.limits);
        // Checked before the expectations, so that a test without the right to change user is
        // skipped and not failed. GTEST_SKIP returns from the whole test, so the rows after this
        // one are not run either.
        if (e.status == 125) GTEST_SKIP() << "cannot set the limits as the user nobody";
        EXPECT_EQ(e.status, c.status) << e.err;
        // An empty message is found at position 0 of any text, so the outline row passes here
        // whatever is printed.
        EXPECT_NE(e.err.find(c.message), std::string::npos) << e.err;
        EXPECT_EQ(temporary_files(dir), 0);
        EXPECT_EQ(std::filesystem::exists(path(c.picture)), c.made);
        if (c.peak_mib) {
            EXPECT_LE(e.peak_kb, c.peak_mib * 1024);
        }
        if (c.limits.processes == RLIM_INFINITY) continue;
        // With fewer threads, the same bytes and the same console text as on one.
        std::vector<std::string> one = c.args;
        const std::string picture = path(c.picture);
        // Read now, because the second run writes to the same path.
        const std::string got = slurp(picture);
        Limits alone;
        // The word after `--threads` is replaced, so a modern row with a process cap must contain
        // that option. The classic row takes its count from the environment, where the new list
        // replaces the 1024.
        if (one[0] == "render") *(std::find(one.begin(), one.end(), "--threads") + 1) = "1";
        else alone.env = {"VEXIL_THREADS=1"};
        const Ended e1 = run_limited(dir, one, alone);
        EXPECT_EQ(e1.status, 0);
        EXPECT_EQ(slurp(picture), got);
        // Only standard output is compared: the note about refused threads is on standard error
        // and belongs to the first run alone.
        EXPECT_EQ(e1.out, e.out);
        std::filesystem::remove(picture);
    }
}

// Trajectories write one picture after another; a signal at any moment must
// find the temporary file registered or not yet made, however many threads
// are tracing.
TEST_F(Limited, SignalsInTheMiddleOfATrajectoryLeaveNoTemporaryFile) {
    // Every frame moves two atoms a little: frame 100 has them at x = 5 and y = -5. 300 frames
    // keep a run busy long enough to be interrupted.
    std::ostringstream xyz;
    for (int f = 0; f < 300; ++f) xyz << "3\nframe\nO 0 0 0\nC " << 4 + 0.01 * f << " 0.5 0\nC -1 " << -4 - 0.01 * f << " 0.3\n";
    spit(path("traj.xyz"), xyz.str());
    // kRuns must be a multiple of kAtOnce, or the last batch would go past it; here there are 20
    // batches of 8.
    constexpr int kRuns = 160, kAtOnce = 8;
    int signalled = 0;
    for (int start = 0; start < kRuns; start += kAtOnce) {
        std::vector<std::string> dirs;
        std::vector<pid_t> pids;
        for (int i = start; i < start + kAtOnce; ++i) {
            dirs.push_back(path("run" + std::to_string(i)));
            std::filesystem::create_directory(dirs.back());
            const pid_t pid = fork();
            if (pid == 0) {
                if (chdir(dirs.back().c_str()) != 0) _exit(126);
                // Opened for reading and writing because the same descriptor serves as input,
                // output and error.
                dup2(open("/dev/null", O_RDWR), 0);
                dup2(0, 1);
                dup2(0, 2);
                signal(SIGTERM, SIG_DFL);
                execl(VEXIL_BINARY, VEXIL_BINARY, "render", "../traj.xyz", "--frames", "all", "-o", "f%03d.png",
                      "--size", "8x8", "--aa", "1", "-q", "--threads", "8", static_cast<char*>(nullptr));
                _exit(127);
            }
            pids.push_back(pid);
        }
        // The sleeps add up along a batch. In the first one run 0 is signalled after 2 ms, and run
        // 1 another 2000 + 39 * 1000 / 8 = 6875 microseconds later, since 7919 % 40 is 39. The
        // multiplier spreads the moments without random numbers, so each test run uses the same
        // ones.
        for (int i = 0; i < kAtOnce; ++i) {
            // 2 to 41 ms after the start: during the first pass and the drawing.
            std::this_thread::sleep_for(std::chrono::microseconds(2000 + ((start + i) * 7919 % 40) * 1000 / kAtOnce));
            // No child of the batch has been reaped yet, so the number still belongs to it even if
            // it has already finished, and the signal cannot reach another process.
            kill(pids[i], SIGTERM);
        }
        for (int i = 0; i < kAtOnce; ++i) {
            int wstatus = 0;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (waitpid(pids[i], &wstatus, WNOHANG) == 0) {
                if (std::chrono::steady_clock::now() > deadline) {
                    kill(pids[i], SIGKILL);
                    waitpid(pids[i], &wstatus, 0);
                    ADD_FAILURE() << "run " << start + i << " did not end";
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            // Ending by SIGTERM itself is required, not an exit status that stands for it. A run
            // that finished before its signal may exit with 0; anything else fails.
            const bool by_signal = WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == SIGTERM;
            signalled += by_signal;
            EXPECT_TRUE(by_signal || (WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0)) << "run " << start + i;
            EXPECT_EQ(temporary_files(dirs[i]), 0) << "run " << start + i;
            std::filesystem::remove_all(dirs[i]);
        }
    }
    // More than 80 of the 160 runs must be cut short, or the test would say little about signals
    // during the drawing.
    EXPECT_GT(signalled, kRuns / 2) << "most runs are still drawing when the signal comes";
}

// The signals batch schedulers send (the user signals, the timers', the
// processor-time limit) end a run as SIGTERM does: by that signal, the
// temporary picture removed, the old one untouched.
TEST_F(Limited, SchedulersSignalsLeaveNoTemporaryFile) {
    spit(path("w.xyz"), "3\nwater\nO 0 0 0.1173\nH 0 0.7572 -0.4692\nH 0 -0.7572 -0.4692\n");
    // A signal's default action is to end the process, so the child below resets it in case the
    // test process had it ignored.
    for (int sig : {SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF}) {
        SCOPED_TRACE(strsignal(sig));
        const std::string dir = path("run");
        std::filesystem::create_directory(dir);
        // A run that wrote straight into w.png would destroy this text, which is compared at the
        // end.
        spit(dir + "/w.png", "old");
        const pid_t pid = fork();
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0) _exit(126);
            dup2(open("/dev/null", O_RDWR), 0);
            dup2(0, 1);
            dup2(0, 2);
            // SIGXCPU dumps core by default; the zero limit keeps a core file from being written.
            const rlimit no_core{0, 0};
            setrlimit(RLIMIT_CORE, &no_core);
            signal(sig, SIG_DFL);
            // The picture is large so that the run is still drawing when the signal arrives.
            execl(VEXIL_BINARY, VEXIL_BINARY, "render", "../w.xyz", "-o", "w.png", "--size", "3000x3000", "--aa", "4",
                  "--threads", "2", "-q", static_cast<char*>(nullptr));
            _exit(127);
        }
        // Signalled once the temporary picture is there.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // Waiting for the file, not for a fixed time, puts the signal in the span where there is
        // something to clean up. The same deadline also covers the wait for the end below.
        while (temporary_files(dir) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(temporary_files(dir), 1) << "no temporary picture within 30 s";
        kill(pid, sig);
        int wstatus = 0;
        while (waitpid(pid, &wstatus, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &wstatus, 0);
                ADD_FAILURE() << "did not end";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == sig) << wstatus;
        EXPECT_EQ(temporary_files(dir), 0);
        EXPECT_EQ(slurp(dir + "/w.png"), "old");
        // The next signal uses the same directory name, so nothing of this run may remain.
        std::filesystem::remove_all(dir);
    }
}

}  // namespace
}  // namespace vexil_render_test
