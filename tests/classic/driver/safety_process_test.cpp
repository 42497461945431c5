// The program as a process: exit statuses, messages, and that no run which
// ends early destroys an existing picture or leaves a temporary file behind.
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

namespace {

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
Outcome run_vexil(const std::string& dir, const std::vector<std::string>& args, const ChildSetup& setup = {}) {
    int out[2], in[2];
    if (pipe(out) != 0 || pipe(in) != 0) return {};
    // Written before the program starts, so that it may end without reading.
    if (setup.input == ChildSetup::Input::pipe &&
        write(in[1], setup.stdin_text.data(), setup.stdin_text.size()) < 0)
        return {};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(setup.stdout_fd >= 0 ? setup.stdout_fd : out[1], STDOUT_FILENO);
        dup2(out[1], STDERR_FILENO);
        switch (setup.input) {
            case ChildSetup::Input::null: dup2(open("/dev/null", O_RDONLY), STDIN_FILENO); break;
            case ChildSetup::Input::pipe: dup2(in[0], STDIN_FILENO); break;
            case ChildSetup::Input::file: {
                char name[] = "/tmp/vexil-stdin-XXXXXX";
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
std::set<std::string> kinds(const std::string& dir) {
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

// A picture where atoms crowd together so that far more than 300 bonds form.
std::string crowded_molecule() {
    std::string text;
    for (int i = 0; i < 30; ++i) text += "6 " + std::to_string(1.0 + i * 0.01) + " 0 0\n";
    return text;
}

struct EndCase {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* message;  // must appear in the output
};

TEST_F(ProcessTest, EveryWayTheRunEndsGivesItsStatusAndMessage) {
    write_file("crowded.coo", crowded_molecule());
    write_file("origin.coo", "6 0 0 0\n6 0 0 0.5\n");
    write_file("at_origin.coo", "6 0 0 0\n");
    write_file("nan.coo", "6 0 0 0\n6 nan 1 1\n");
    write_file("wide.coo", "6 1 0 0\n70000 0 0 0\n");
    write_file("deep.qzl", "v 0 0 0\na 0 0 0\nl 1 0 0 0 1 1 1\nl 0 0 0 0 1 1 1\nl 0 0 0 0 1 1 1\n"
                           "l 0 0 0 0 1 1 1\nl 0 0 0 0 1 1 1\nk 1\nn 1\nb 1 1 1\ni 40000\nr 1 1 1 1\nt 1\n");
    write_file("inf.def", "H inf 1 1 1\n");
    const std::vector<EndCase> cases = {
        {"usage", {}, 0, "Command-Line parameters:"},
        {"complete", {"/iwater.coo", "/tout.tga", "/w8", "/h6"}, 0, "The Targa image file out.tga has been created"},
        {"no slash", {"/w8", "water.coo"}, 1, "invalid parameter on command line"},
        {"unknown switch goes on", {"/q", "/iwater.coo", "/tout.tga", "/w4", "/h4"}, 0, "invalid switch. \n"},
        {"no directory", {"/iwater.coo", "/tnodir/out.tga"}, 1, "error opening file nodir/out.tga \n"},
        {"target is a directory", {"/iwater.coo", "/t."}, 1, "error opening file . \n"},
        {"write fails", {"/iwater.coo", "/t/dev/full", "/w4", "/h4"}, 1, "error writing file /dev/full \n"},
        {"missing coordinates", {"/inone.coo", "/tout.tga"}, 1, "cannot open none.coo !\n"},
        {"too many bonds", {"/icrowded.coo", "/tout.tga", "/w8", "/h8"}, 1, "Number of bonds limited to 300."},
        {"no scaling constant", {"/iat_origin.coo", "/tout.tga"}, 1, "cannot scale the molecule"},
        {"height too large", {"/h32768"}, 1, "height 32768 is out of range"},
        {"negative width", {"/w-1"}, 1, "width -1 is out of range"},
        {"rotation too large", {"/y-32769"}, 1, "y rotation -32769 is out of range"},
        {"coordinate not finite", {"/inan.coo", "/tout.tga"}, 1, "record 2 of nan.coo: a coordinate is not a finite number"},
        {"atomic number too wide", {"/iwide.coo", "/tout.tga"}, 1, "record 2 of wide.coo: the atomic number 70000"},
        {"depth too wide", {"/cdeep.qzl"}, 1, "record 11 of deep.qzl: the depth 40000"},
        {"radius not finite", {"/finf.def"}, 1, "record 1 of inf.def: a value is not a finite number"},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome o = run(c.args);
        EXPECT_EQ(o.status, c.status);
        EXPECT_NE(o.output.find(c.message), std::string::npos) << o.output;
        std::remove(path("out.tga").c_str());
    }
    EXPECT_EQ(entries(), (std::set<std::string>{"water.coo", "crowded.coo", "origin.coo", "at_origin.coo", "nan.coo",
                                                "wide.coo", "deep.qzl", "inf.def"}));
}

// An existing picture survives every run that ends before the last pixel, and
// no temporary file is left beside it.
TEST_F(ProcessTest, EarlyEndLeavesExistingPictureUntouched) {
    write_file("crowded.coo", crowded_molecule());
    write_file("nan.coo", "6 0 0 0\n6 1 inf 1\n");
    const std::string old_picture = "an older picture, not to be lost";
    const std::vector<std::vector<std::string>> runs = {
        {"/tpic.tga", "/imistyped.coo"},
        {"/tpic.tga", "/icrowded.coo", "/w8", "/h8"},
        {"/tpic.tga", "/inan.coo"},
        {"/tpic.tga", "/iwater.coo", "/h-5"},
        {"/tpic.tga", "/iwater.coo", "stray"},
    };
    for (const auto& args : runs) {
        SCOPED_TRACE(args[1] + " " + args.back());
        write_file("pic.tga", old_picture);
        Outcome o = run(args);
        EXPECT_EQ(o.status, 1) << o.output;
        EXPECT_EQ(read_file("pic.tga"), old_picture);
        EXPECT_EQ(entries(), (std::set<std::string>{"water.coo", "crowded.coo", "nan.coo", "pic.tga"}));
    }
}

// The permissions are those a plain truncating write would leave: an old
// picture keeps its own, a new one gets 0666 less the umask.
TEST_F(ProcessTest, CompletedPictureHasPlainPermissions) {
    for (mode_t mask : {mode_t{022}, mode_t{027}, mode_t{0}}) {
        SCOPED_TRACE(mask);
        ChildSetup setup;
        setup.umask_value = mask;
        for (mode_t old_mode : {mode_t{0600}, mode_t{0664}}) {
            write_file("pic.tga", "old", old_mode);
            ASSERT_EQ(run({"/iwater.coo", "/tpic.tga", "/w5", "/h3"}, setup).status, 0);
            EXPECT_EQ(read_file("pic.tga").size(), 18u + 3 * 5 * 3);
            struct stat st;
            ASSERT_EQ(stat(path("pic.tga").c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, old_mode);
            std::remove(path("pic.tga").c_str());
        }
        // A new file gets what a plainly created file would get.
        ASSERT_EQ(run({"/iwater.coo", "/tpic.tga", "/w5", "/h3"}, setup).status, 0);
        struct stat st;
        ASSERT_EQ(stat(path("pic.tga").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask);
        std::remove(path("pic.tga").c_str());
        EXPECT_EQ(entries(), std::set<std::string>{"water.coo"});
    }
}

TEST_F(ProcessTest, ZeroSizeGivesHeaderOnlyPicture) {
    for (const char* zero : {"/w0", "/h0"}) {
        SCOPED_TRACE(zero);
        Outcome o = run({"/iwater.coo", "/tpic.tga", zero});
        EXPECT_EQ(o.status, 0) << o.output;
        std::string pic = read_file("pic.tga");
        ASSERT_EQ(pic.size(), 18u);
        EXPECT_EQ(pic[2], 2);
        EXPECT_EQ(pic[16], 24);
        EXPECT_EQ(static_cast<unsigned char>(pic[12]) | static_cast<unsigned char>(pic[13]) << 8,
                  std::string(zero) == "/w0" ? 0 : 400);
    }
}

// A protected picture is refused, not replaced; likewise a directory where no
// file may be made.  Root may write anything, so the program then runs as an
// unprivileged user.
TEST_F(ProcessTest, UnwritableTargetIsRefused) {
    ChildSetup setup;
    if (geteuid() == 0) setup.uid = 65534;
    chmod(dir_.c_str(), 0777);
    write_file("pic.tga", "protected", 0444);
    Outcome o = run({"/iwater.coo", "/tpic.tga", "/w4", "/h4"}, setup);
    if (o.status == 125) GTEST_SKIP() << "cannot drop to an unprivileged user";
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.output.find("error opening file pic.tga \n"), std::string::npos) << o.output;
    EXPECT_EQ(read_file("pic.tga"), "protected");

    mkdir(path("locked").c_str(), 0555);
    o = run({"/iwater.coo", "/tlocked/pic.tga", "/w4", "/h4"}, setup);
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.output.find("error opening file locked/pic.tga \n"), std::string::npos) << o.output;
    EXPECT_EQ(entries(), (std::set<std::string>{"water.coo", "pic.tga", "locked"}));
}

// A replaced picture keeps its owner, group and setgid bit where the
// program may set them (root may); where the rename is refused (a sticky
// directory, another user's picture) the old picture stays and the cause is
// named.
TEST_F(ProcessTest, ReplacedPictureKeepsOwnerAndModeOrStaysWithTheCause) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give files to another user";
    write_file("pic.tga", "old", 02664);
    ASSERT_EQ(chown(path("pic.tga").c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(path("pic.tga").c_str(), 02664), 0);
    ASSERT_EQ(run({"/iwater.coo", "/tpic.tga", "/w4", "/h3"}).status, 0);
    struct stat st;
    ASSERT_EQ(stat(path("pic.tga").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 02664u);
    EXPECT_EQ(read_file("pic.tga").size(), 18u + 3 * 4 * 3);

    ASSERT_EQ(mkdir(path("sticky").c_str(), 01777), 0);
    ASSERT_EQ(chmod(path("sticky").c_str(), 01777), 0);
    write_file("sticky/pic.tga", "root's", 0666);
    ChildSetup setup;
    setup.uid = 65534;
    Outcome o = run({"/iwater.coo", "/tsticky/pic.tga", "/w4", "/h3"}, setup);
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.output.find("error writing file sticky/pic.tga \n"), std::string::npos) << o.output;
    EXPECT_NE(o.output.find("Operation not permitted"), std::string::npos) << o.output;
    EXPECT_EQ(read_file("sticky/pic.tga"), "root's");
    EXPECT_EQ(kinds(path("sticky")), std::set<std::string>{"pic.tga"});
}

// Input that is not a terminal never aborts the run, whatever it holds.
TEST_F(ProcessTest, InputThatIsNoTerminalNeverAborts) {
    using Input = ChildSetup::Input;
    for (Input input : {Input::pipe, Input::file, Input::null, Input::closed}) {
        SCOPED_TRACE(static_cast<int>(input));
        ChildSetup setup;
        setup.input = input;
        setup.stdin_text = "q\nxyz\n";
        Outcome o = run({"/iwater.coo", "/tpic.tga", "/w20", "/h20"}, setup);
        EXPECT_EQ(o.status, 0) << o.output;
        EXPECT_EQ(o.output.find("Program Terminated"), std::string::npos);
        EXPECT_EQ(read_file("pic.tga").size(), 18u + 3 * 20 * 20);
        std::remove(path("pic.tga").c_str());
    }
}

// The picture may go to a device: it is written there directly, and the device
// stays what it is.
TEST_F(ProcessTest, PictureToDeviceIsWrittenDirectly) {
    Outcome o = run({"/iwater.coo", "/t/dev/null", "/w4", "/h4"});
    EXPECT_EQ(o.status, 0) << o.output;
    struct stat st;
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// A link to a picture is written through: the picture it names is replaced,
// the link stays a link.
TEST_F(ProcessTest, LinkedPictureIsWrittenThrough) {
    ASSERT_EQ(mkdir(path("pics").c_str(), 0755), 0);
    write_file("pics/pic.tga", "old picture");
    ASSERT_EQ(symlink("pics/pic.tga", path("link.tga").c_str()), 0);
    Outcome o = run({"/iwater.coo", "/tlink.tga", "/w4", "/h3"});
    EXPECT_EQ(o.status, 0) << o.output;
    struct stat st;
    ASSERT_EQ(lstat(path("link.tga").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(read_file("pics/pic.tga").size(), 18u + 3 * 4 * 3);
}

// A signal that was ignored when the program started (as under nohup, or
// in the background of a script) stays ignored; the others end the run and
// take the unfinished picture with them.
TEST_F(ProcessTest, IgnoredSignalStaysIgnored) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const std::string molecule = std::string("/i") + VEXIL_EXAMPLES + "/bucky.coo";
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        int null = open("/dev/null", O_RDONLY);
        dup2(null, STDIN_FILENO);
        signal(SIGHUP, SIG_IGN);
        if (chdir(dir_.c_str()) != 0) _exit(126);
        execl(VEXIL_BINARY, VEXIL_BINARY, molecule.c_str(), "/tbig.tga", "/w8000", "/h8000", nullptr);
        _exit(127);
    }
    close(out[1]);
    const vexil_deadline::Deadline deadline;
    std::string output;
    char buf[4096];
    ssize_t n;
    while (output.find("generating image file") == std::string::npos &&
           (n = vexil_deadline::read_before(deadline, out[0], buf, sizeof buf)) > 0)
        output.append(buf, static_cast<size_t>(n));
    kill(pid, SIGHUP);
    // The next star of the progress bar shows the run went on.
    size_t stars = std::count(output.begin(), output.end(), '*');
    while (std::count(output.begin(), output.end(), '*') == static_cast<std::ptrdiff_t>(stars) &&
           (n = vexil_deadline::read_before(deadline, out[0], buf, sizeof buf)) > 0)
        output.append(buf, static_cast<size_t>(n));
    kill(pid, SIGTERM);
    close(out[0]);
    const int wstatus = vexil_deadline::wait_before(deadline, pid);
    ASSERT_TRUE(WIFSIGNALED(wstatus)) << output;
    EXPECT_EQ(WTERMSIG(wstatus), SIGTERM);
    EXPECT_EQ(entries(), std::set<std::string>{"water.coo"});
}

// A signal at any point of the start-up, before, while and after the
// temporary picture is made, ends the run without a temporary file left
// and with the old picture as it was.
TEST_F(ProcessTest, SignalAtAnyPointOfStartUpLeavesNoTemporaryFile) {
    const std::string molecule = std::string("/i") + VEXIL_EXAMPLES + "/bucky.coo";
    const int signals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ};
    for (int i = 0; i < 240; ++i) {
        write_file("pic.tga", "old picture");
        ChildSetup setup;
        setup.signal = signals[i % 6];
        setup.signal_after = static_cast<useconds_t>(i * 15);  // up to 3.6 ms
        Outcome o = run({molecule, "/tpic.tga", "/w1500", "/h1500"}, setup);
        SCOPED_TRACE("signal " + std::to_string(setup.signal) + " after " + std::to_string(setup.signal_after) +
                     " us");
        ASSERT_EQ(o.signal, setup.signal) << o.output;
        ASSERT_EQ(entries(), (std::set<std::string>{"water.coo", "pic.tga"}));
        ASSERT_EQ(read_file("pic.tga"), "old picture");
    }
}

std::string read_all(int fd) {
    std::string bytes;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) bytes.append(buf, static_cast<size_t>(n));
    return bytes;
}

// Every kind of thing the picture's name may lead to: what is there
// afterwards and which bytes it holds.  Only a regular file whose own name
// is known is replaced; everything else is written as a plain open would,
// and the console never gets into the picture.
TEST_F(ProcessTest, EveryKindOfTargetEndsAsAPlainWriteWouldLeaveIt) {
    ASSERT_EQ(run({"/iwater.coo", "/tref.tga", "/w4", "/h3"}).status, 0);
    const std::string picture = read_file("ref.tga");
    ASSERT_EQ(picture.size(), 18u + 3 * 4 * 3);
    std::remove(path("ref.tga").c_str());
    const std::string long_name = std::string(251, 'n') + ".tga";

    // Where standard output goes: with standard error, into an unlinked file,
    // into a pipe of its own, or nowhere (closed).
    enum class Out { shared, unlinked, pipe, closed };
    struct TargetCase {
        const char* name;
        std::string make;    // shell commands that make the target in the case's folder
        std::string target;  // the /t value
        Out out;
        int status;
        const char* message;  // must appear in standard error or the console
        std::string picture_in;  // the file holding the picture afterwards; "-" standard output
        std::set<std::string> after;  // besides water.coo
    };
    const TargetCase cases[] = {
        {"regular file", "echo old > pic.tga", "pic.tga", Out::shared, 0, "", "pic.tga", {"pic.tga"}},
        {"link", "mkdir pics && echo old > pics/pic.tga && ln -s pics/pic.tga link.tga", "link.tga", Out::shared, 0,
         "", "pics/pic.tga", {"pics/", "link.tga@"}},
        {"dangling link", "ln -s made.tga dangling.tga", "dangling.tga", Out::shared, 0, "", "made.tga",
         {"dangling.tga@", "made.tga"}},
        {"link loop", "ln -s lb la && ln -s la lb", "la", Out::shared, 1,
         "error opening file la \nvexil: la: Too many levels of symbolic links", "", {"la@", "lb@"}},
        {"link to the standard output of an unlinked file", "ln -s /proc/self/fd/1 out.tga", "out.tga",
         Out::unlinked, 0, "has been created", "-", {"out.tga@"}},
        {"FIFO with a reader", "mkfifo fifo", "fifo", Out::shared, 0, "", "fifo", {"fifo|"}},
        {"null device", "mknod null c 1 3", "null", Out::shared, 0, "has been created", "", {"null%"}},
        {"full device", "mknod full c 1 7", "full", Out::shared, 1,
         "error writing file full \nvexil: full: No space left on device", "", {"full%"}},
        {"directory", "mkdir sub", "sub", Out::shared, 1, "error opening file sub \nvexil: sub: Is a directory", "",
         {"sub/"}},
        {"255-byte name", "touch " + long_name, long_name, Out::shared, 0, "", long_name,
         {long_name}},
        {"standard output closed", "echo old > pic.tga", "pic.tga", Out::closed, 0, "", "pic.tga", {"pic.tga"}},
        {"picture to standard output through a pipe", "ln -s /proc/self/fd/1 so.tga", "so.tga", Out::pipe, 0,
         "The Targa image file so.tga has been created", "-", {"so.tga@"}},
    };
    int number = 0;
    for (const TargetCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = path(std::to_string(++number));
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        std::ofstream(folder + "/water.coo") << read_file("water.coo");
        if (std::system(("cd '" + folder + "' && " + c.make).c_str()) != 0) {
            if (geteuid() == 0) ADD_FAILURE() << "cannot make the target";
            continue;  // a device node needs root
        }
        ChildSetup setup;
        int out[2] = {-1, -1};
        if (c.out == Out::unlinked) {
            out[0] = out[1] = open((folder + "/stdout").c_str(), O_RDWR | O_CREAT, 0600);
            unlink((folder + "/stdout").c_str());
        }
        if (c.out == Out::pipe) {
            ASSERT_EQ(pipe(out), 0);  // the picture fits its buffer
        }
        setup.stdout_fd = out[1];
        setup.stdout_closed = c.out == Out::closed;
        std::string from_fifo;
        std::atomic<bool> read_done = false;
        std::thread reader;
        const std::string fifo = folder + "/fifo";
        if (c.target == "fifo")
            reader = std::thread([&] {
                int fd = open(fifo.c_str(), O_RDONLY);
                from_fifo = read_all(fd);
                close(fd);
                read_done = true;
            });
        Outcome o = run_vexil(folder, {"/iwater.coo", "/t" + c.target, "/w4", "/h3", "/l"}, setup);
        // A program that never opened the FIFO must not leave the reader waiting.
        while (reader.joinable() && !read_done) {
            int w = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (w >= 0) close(w);
            usleep(10000);
        }
        if (reader.joinable()) reader.join();
        EXPECT_EQ(o.status, c.status) << o.output;
        EXPECT_NE(o.output.find(c.message), std::string::npos) << o.output;
        if (c.picture_in == "-") {
            if (c.out == Out::pipe) close(out[1]);
            lseek(out[0], 0, SEEK_SET);
            EXPECT_EQ(read_all(out[0]), picture);
            close(out[0]);
        } else if (std::string(c.target) == "fifo") {
            EXPECT_EQ(from_fifo, picture);
        } else if (!c.picture_in.empty()) {
            EXPECT_EQ(read_file(std::to_string(number) + "/" + c.picture_in), picture);
        }
        std::set<std::string> after = c.after;
        after.insert("water.coo");
        EXPECT_EQ(kinds(folder), after);
    }
}

}  // namespace
