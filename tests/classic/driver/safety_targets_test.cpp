// The program as a process, writing its picture to every kind of target:
// a device, a link, a FIFO, a folder it cannot write; with its standard
// input no terminal, and signals ignored or sent at any point of start-up.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "classic/driver/process_fixture.h"

namespace {

using classic_process::ChildSetup;
using classic_process::kinds;
using classic_process::Outcome;
using classic_process::ProcessTest;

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
// and the console never gets into the picture.  Long for its table: a row
// per kind of target, each checked the same way in the loop below.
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
