// Helpers shared by the tests: running the program in-process with its
// console captured, and small scratch files.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "classic/driver/console.h"
#include "classic/driver/run.h"
#include "classic/scene/scene.h"

namespace vexil_test {

// Runs `body` with the console sent to a scratch file; returns what was printed.
inline std::string capture(const std::function<void()>& body) {
    std::FILE* sink = std::tmpfile();
    std::FILE* saved = vexil::console;
    vexil::console = sink;
    body();
    vexil::console = saved;
    std::fflush(sink);
    std::rewind(sink);
    std::string text;
    char buf[4096];
    std::size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, sink)) > 0) text.append(buf, got);
    std::fclose(sink);
    return text;
}

struct RunResult {
    int status;
    std::string out;
};

// One whole run with the given arguments (the program name is added).
inline RunResult run_program(const std::vector<std::string>& args) {
    std::vector<std::string> store = {"vexil"};
    store.insert(store.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : store) argv.push_back(s.data());
    argv.push_back(nullptr);
    RunResult r{0, ""};
    r.out = capture([&] { r.status = vexil::run(static_cast<int>(store.size()), argv.data()); });
    return r;
}

// The test process's own scratch directory, made at first use and removed
// with everything in it when the process ends (not by a forked child).
inline const std::string& scratch_dir() {
    struct Dir {
        std::string path;
        pid_t owner = getpid();
        Dir() {
            std::string templ = testing::TempDir() + "vexil-test-XXXXXX";
            if (mkdtemp(templ.data())) path = templ;
        }
        ~Dir() {
            std::error_code ignored;
            if (!path.empty() && getpid() == owner) std::filesystem::remove_all(path, ignored);
        }
    };
    static Dir dir;
    return dir.path;
}

// A scratch path unique to the running test.
inline std::string scratch(const std::string& name) {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string id = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : id)
        if (c == '/') c = '_';
    return scratch_dir() + "/" + id + "_" + name;
}

inline std::string write_file(const std::string& name, const std::string& content) {
    std::string path = scratch(name);
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

inline bool exists(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

inline std::vector<unsigned char> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Carbon atoms at the given centres, straight into the atom table.
inline void set_atoms(const std::vector<vexil::Point>& centres) {
    for (std::size_t i = 0; i < centres.size(); ++i) {
        vexil::scene.spherray[i].atomic_number = 6;
        vexil::scene.spherray[i].center = centres[i];
    }
    vexil::scene.num_spheres = static_cast<int16_t>(centres.size());
}

inline int count_char(const std::string& s, char c) {
    int n = 0;
    for (char x : s) n += x == c;
    return n;
}

}  // namespace vexil_test
