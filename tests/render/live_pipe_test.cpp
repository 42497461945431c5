// A frame from a writer that keeps its pipe open is drawn as soon as its
// lines are in, not when the writer closes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "process.h"

namespace vexil_render_test {
namespace {

// Runs the built program in a child process once per case, feeds it a complete frame through a
// named pipe, and holds the write end open while polling for the picture. The pipe is closed only
// once the picture exists or the wait runs out, so a reader that needs end of file shows up as a
// missing picture. The cases share the same pipe and picture names, so they run one after another
// and each clears up for the next.
const char* const kWater =
    "3\n"
    "water\n"
    "O 0.000 0.000 0.117\n"
    "H 0.000 0.757 -0.467\n"
    "H 0.000 -0.757 -0.467\n";

// One whole gzip member of `text`.
std::string gzipped(const std::string& text) {
    z_stream z{};
    // Adding 16 to MAX_WBITS makes zlib write a gzip header and trailer in place of its own.
    EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // Sized so that one Z_FINISH call can end the stream; the resize below cuts it to the bytes
    // written.
    std::string out(deflateBound(&z, text.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

class LivePipe : public Folder {};

TEST_F(LivePipe, FrameIsDrawnWhileTheWriterKeepsThePipeOpen) {
    const std::string trajectory = std::string(kWater) + kWater;
    const struct {
        const char* what;
        std::vector<std::string> args;  // "@" is the pipe's name
        bool on_stdin;
        std::string bytes;
    } cases[] = {
        {"standard input, format given", {"render", "-", "--format", "xyz", "-o", "pic.png"}, true, kWater},
        {"standard input, gzip", {"render", "-", "--format", "xyz", "-o", "pic.png"}, true, gzipped(kWater)},
        {"a pipe by its name", {"render", "@", "-o", "pic.png"}, false, kWater},
        {"frame 0 of a trajectory", {"render", "-", "--format", "xyz", "--frame", "0", "-o", "pic.png"}, true,
         trajectory},
    };
    // If the child exits early, write then returns an error that the assertion reports, where the
    // signal would end the whole test process.
    signal(SIGPIPE, SIG_IGN);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string fifo = path("live.xyz"), picture = path("pic.png");
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        std::vector<std::string> store{VEXIL_BINARY};
        for (const std::string& a : c.args) store.push_back(a == "@" ? fifo : a);
        // These pointers lead into the strings of store, so store must be filled before they are
        // taken.
        std::vector<char*> argv;
        for (auto& s : store) argv.push_back(s.data());
        argv.push_back(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0) _exit(127);
            // Opening a pipe to read blocks until the parent opens it to write.
            const int in = c.on_stdin ? open(fifo.c_str(), O_RDONLY) : open("/dev/null", O_RDONLY);
            const int out = open("/dev/null", O_WRONLY);
            if (in < 0 || out < 0) _exit(127);
            dup2(in, 0);
            dup2(out, 1);
            execv(argv[0], argv.data());
            _exit(127);
        }
        ASSERT_GT(pid, 0);
        const int writer = open(fifo.c_str(), O_WRONLY);
        ASSERT_GE(writer, 0);
        ASSERT_EQ(write(writer, c.bytes.data(), c.bytes.size()), static_cast<ssize_t>(c.bytes.size()));
        // The pipe stays open until the picture is there, or the deadline.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        bool drawn = false;
        while (!(drawn = std::filesystem::exists(picture)) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        close(writer);
        int status = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // WNOHANG gives 0 while the child still runs; a child killed here fails the WIFEXITED
        // check below.
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > end) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(drawn) << "the picture waited for the writer to close";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        // mkfifo refuses an existing name, and a leftover picture would count as drawn at once in
        // the next case.
        std::filesystem::remove(fifo);
        std::filesystem::remove(picture);
    }
}

}  // namespace
}  // namespace vexil_render_test
