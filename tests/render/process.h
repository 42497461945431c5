// Running the built program in a scratch folder of the test's own.
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "deadline.h"

namespace vexil_render_test {

// Chloroethane: three elements, a handful of bonds, an XYZ file.
inline const std::string kMolecule =
    "8\n"
    "chloroethane\n"
    "C   -0.0052   1.0150   0.0000\n"
    "C    0.0000  -0.5000   0.0000\n"
    "Cl   1.6300  -1.1700   0.0000\n"
    "H   -1.0300   1.3900   0.0000\n"
    "H    0.5000   1.3900   0.8900\n"
    "H    0.5000   1.3900  -0.8900\n"
    "H   -0.5100  -0.8800   0.8900\n"
    "H   -0.5100  -0.8800  -0.8900\n";

struct Result {
    int status = -1;
    std::string out, err;
};

inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void spit(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A fresh folder, removed with everything in it when the test ends.
class Folder : public testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = testing::TempDir() + "vexil_render_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string path(const std::string& name) const { return dir + "/" + name; }

    // Runs `program args...` in the folder; stdin from `input` when given.
    // A child still running at the deadline is killed and fails the test.
    Result run(const std::string& program, const std::vector<std::string>& args, const std::string* input = nullptr) {
        std::vector<std::string> store{program};
        store.insert(store.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& s : store) argv.push_back(s.data());
        argv.push_back(nullptr);
        const std::string out = path(".out"), err = path(".err"), in = path(".in");
        if (input) spit(in, *input);
        const pid_t pid = fork();
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0) _exit(127);
            const int i = open(input ? in.c_str() : "/dev/null", O_RDONLY);
            const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(i, 0);
            dup2(o, 1);
            dup2(e, 2);
            execv(argv[0], argv.data());
            _exit(127);
        }
        const int status = vexil_deadline::wait_before(vexil_deadline::Deadline(), pid);
        Result r;
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        r.out = slurp(out);
        r.err = slurp(err);
        std::filesystem::remove(out);
        std::filesystem::remove(err);
        std::filesystem::remove(in);
        return r;
    }
    Result vexil(const std::vector<std::string>& args, const std::string* input = nullptr) {
        return run(VEXIL_BINARY, args, input);
    }

    std::string dir;
};

}  // namespace vexil_render_test
