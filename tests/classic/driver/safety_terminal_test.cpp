// The key-press abort as a person meets it: the program runs on a terminal
// (a tmux pane), a key is pressed or a signal arrives during a long render,
// and afterwards the terminal must echo again, no key may be left for the
// shell and no file may be left behind.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

bool have_tmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

std::set<std::string> entries(const std::string& dir) {
    std::set<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") names.insert(n);
        }
        closedir(d);
    }
    return names;
}

// Waits for a condition; the deadline only keeps a broken build from hanging
// the suite, it is not what the test measures.
template <class F>
bool wait_for(F&& ready) {
    for (int i = 0; i < 2400; ++i) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The terminal's settings as `stty -a` lists them hold the word itself, not
// its negation.
bool has_flag(const std::string& stty, const std::string& flag) {
    std::istringstream in(stty);
    for (std::string word; in >> word;) {
        if (!word.empty() && word.back() == ';') word.pop_back();
        if (word == flag) return true;
    }
    return false;
}

enum class Action { none, key, interrupt, terminate };

struct Session {
    bool started = false;  // the render got under way in the pane
    std::string status, output, stty, left, pane;
    std::string pane_before;  // for a job brought back by fg: the pane before the action
    std::set<std::string> files;  // the working folder afterwards
};

// How the program runs as a job of a shell with job control: in the
// foreground; in the background (`vexil ... &`); stopped with Ctrl-Z, then
// `bg`, then `fg`; started in the background, then `fg`.  The last two come
// back to the foreground without a SIGCONT.
enum class Job { foreground, background, stopped_bg_fg, background_fg };

// Runs the program with `args` in a tmux pane whose terminal is its standard
// input, acts once the first row of the picture is under way (and, for a job
// that returns to the foreground, once it is back there), and collects what a
// person would then see.
Session run_in_tmux(const std::vector<std::string>& args, Action action, Job job = Job::foreground) {
    std::string templ = testing::TempDir() + "vexil-tty-XXXXXX";
    if (!mkdtemp(templ.data())) return {};
    const std::string dir = templ;

    std::string command = "'" + std::string(VEXIL_BINARY) + "'";
    for (const std::string& a : args) command += " '" + a + "'";
    const std::string started = "until grep -q '^\\*' out.txt; do sleep 0.05; done\n";
    const std::string jobs = "set -m\n";
    const std::string run =
        job == Job::background      ? "set -m\n" + command + " > out.txt 2>&1 &\nwait $!\n"
        // Continued by bg well before fg brings it back.
        : job == Job::stopped_bg_fg
            ? jobs + command + " > out.txt 2>&1\nbg %1 >/dev/null\nsleep 0.3\ntouch fg\nfg %1 >/dev/null\n"
        : job == Job::background_fg
            ? jobs + command + " > out.txt 2>&1 &\n" + started + "touch fg\nfg %1 >/dev/null\n"
            : "sh -c 'echo $$ > pid; exec \"$0\" \"$@\"' " + command + " > out.txt 2>&1\n";
    std::ofstream(dir + "/run.sh") << "cd '" << dir << "' || exit 1\n"
                                   << "trap : INT\n"
                                   << run
                                   << "echo $? > status.txt\n"
                                   << "stty -a > stty.txt\n"
                                   << "tmux capture-pane -p > pane.txt\n"
                                   // Whatever is left unread on the terminal would reach the shell.
                                   << "stty -icanon min 0 time 3\n"
                                   << "dd bs=64 count=1 of=left.txt 2>/dev/null\n"
                                   << "stty icanon\n"
                                   << "ls -a > files.txt\n"
                                   << "touch done\n"
                                   << "sleep 60\n";
    // A server of its own, its socket inside the folder that goes at the end.
    const std::string tmux = "tmux -S '" + dir + "/tmux.sock' ";
    // bash, whose fg sends no SIGCONT to a job that runs in the background.
    const std::string shell = job == Job::stopped_bg_fg || job == Job::background_fg ? "bash " : "sh ";
    std::system((tmux + "new-session -d -x 120 -y 40 '" + shell + dir + "/run.sh' >/dev/null 2>&1").c_str());

    Session s;
    s.started = action == Action::none ||
                wait_for([&] { return read_file(dir + "/out.txt").find("100\n*") != std::string::npos; });
    if (s.started && job == Job::stopped_bg_fg) std::system((tmux + "send-keys C-z").c_str());
    if (s.started && (job == Job::stopped_bg_fg || job == Job::background_fg)) {
        wait_for([&] { return access((dir + "/fg").c_str(), F_OK) == 0; });
        // Back in the foreground the program arms the terminal again; a key
        // typed before that would be echoed whatever the program does.
        const std::string stty = "stty -a -F \"$(" + tmux + "display -p '#{pane_tty}')\" > '" + dir + "/armed.txt'";
        for (int i = 0; i < 100 && !has_flag(read_file(dir + "/armed.txt"), "-icanon"); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            std::system(stty.c_str());
        }
        // The shell's job messages name the command: only what comes after
        // them may show an echoed key.
        std::system((tmux + "capture-pane -p > '" + dir + "/before.txt'").c_str());
        s.pane_before = read_file(dir + "/before.txt");
    }
    if (s.started) {
        switch (action) {
            case Action::none: break;
            case Action::key: std::system((tmux + "send-keys k").c_str()); break;
            case Action::interrupt: std::system((tmux + "send-keys C-c").c_str()); break;
            case Action::terminate: {
                pid_t pid = std::atoi(read_file(dir + "/pid").c_str());
                if (pid > 0) kill(pid, SIGTERM);
                break;
            }
        }
        wait_for([&] { return access((dir + "/done").c_str(), F_OK) == 0; });
    }
    s.status = read_file(dir + "/status.txt");
    s.output = read_file(dir + "/out.txt");
    s.stty = read_file(dir + "/stty.txt");
    s.left = read_file(dir + "/left.txt");
    s.pane = read_file(dir + "/pane.txt");
    s.files = entries(dir);
    std::system((tmux + "kill-server >/dev/null 2>&1").c_str());
    std::system(("rm -rf '" + dir + "'").c_str());
    return s;
}

const std::set<std::string> kScriptFiles = {"tmux.sock", "run.sh", "pid", "out.txt", "status.txt", "stty.txt",
                                            "pane.txt", "left.txt", "files.txt", "done"};

const std::string kMolecule = std::string("/i") + VEXIL_EXAMPLES + "/bucky.coo";

struct EndCase {
    const char* name;
    Action action;
    const char* status;
    const char* message;  // empty: the output must not mention an abort
};

TEST(Terminal, KeyOrSignalEndsLongRenderAndRestoresTerminal) {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    const EndCase cases[] = {
        {"key press", Action::key, "1\n", "\nProgram Terminated....key press\n"},
        {"Ctrl-C", Action::interrupt, "130\n", ""},
        {"termination signal", Action::terminate, "143\n", ""},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        Session s = run_in_tmux({kMolecule, "/tbig.tga", "/w8000", "/h8000"}, c.action);
        ASSERT_TRUE(s.started) << "the program did not start in tmux";
        EXPECT_EQ(s.status, c.status) << s.output;
        if (*c.message)
            EXPECT_NE(s.output.find(c.message), std::string::npos) << s.output;
        else
            EXPECT_EQ(s.output.find("Program Terminated"), std::string::npos) << s.output;
        EXPECT_EQ(s.output.find("has been created"), std::string::npos);
        EXPECT_TRUE(has_flag(s.stty, "echo")) << s.stty;
        EXPECT_TRUE(has_flag(s.stty, "icanon")) << s.stty;
        EXPECT_EQ(s.left, "") << "the key was left for the shell";
        EXPECT_EQ(s.pane.find('k'), std::string::npos) << "the key was echoed:\n" << s.pane;
        EXPECT_EQ(s.files, kScriptFiles);  // neither the picture nor its temporary file
    }
}

TEST(Terminal, LockoutIgnoresKeys) {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    Session s = run_in_tmux({kMolecule, "/tpic.tga", "/w3000", "/h3000", "/l"}, Action::key);
    ASSERT_TRUE(s.started) << "the program did not start in tmux";
    EXPECT_EQ(s.status, "0\n") << s.output;
    EXPECT_NE(s.output.find("The Targa image file pic.tga has been created"), std::string::npos) << s.output;
    EXPECT_TRUE(has_flag(s.stty, "echo")) << s.stty;
    std::set<std::string> expected = kScriptFiles;
    expected.insert("pic.tga");
    EXPECT_EQ(s.files, expected);
}

// A background job may not change the terminal; it watches no keys and is
// not stopped for trying.
TEST(Terminal, BackgroundRunCompletes) {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    Session s = run_in_tmux({kMolecule, "/tpic.tga", "/w60", "/h40"}, Action::none, Job::background);
    EXPECT_EQ(s.status, "0\n") << s.output;
    EXPECT_NE(s.output.find("has been created"), std::string::npos) << s.output;
    EXPECT_TRUE(has_flag(s.stty, "echo")) << s.stty;
}

// A job that comes back to the foreground by `fg` gets no SIGCONT when it was
// running in the background: the watcher must notice by itself, take the
// terminal again and stop at the key.
TEST(Terminal, KeyAfterReturnToForegroundEndsTheRun) {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    for (Job job : {Job::stopped_bg_fg, Job::background_fg}) {
        SCOPED_TRACE(job == Job::stopped_bg_fg ? "Ctrl-Z, bg, fg" : "&, fg");
        Session s = run_in_tmux({kMolecule, "/tbig.tga", "/w8000", "/h8000"}, Action::key, job);
        ASSERT_TRUE(s.started) << "the program did not start in tmux";
        EXPECT_EQ(s.status, "1\n") << s.output;
        EXPECT_NE(s.output.find("\nProgram Terminated....key press\n"), std::string::npos) << s.output;
        EXPECT_TRUE(has_flag(s.stty, "echo")) << s.stty;
        EXPECT_TRUE(has_flag(s.stty, "icanon")) << s.stty;
        EXPECT_EQ(s.left, "") << "the key was left for the shell";
        EXPECT_EQ(s.pane, s.pane_before) << "the key was echoed";
        std::set<std::string> expected = kScriptFiles;
        expected.insert({"fg", "armed.txt", "before.txt"});
        expected.erase("pid");
        EXPECT_EQ(s.files, expected);
    }
}

}  // namespace
