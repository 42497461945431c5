// The safe output file made on several threads at once, as the Python
// module's threads save their pictures: each file ends with its own bytes,
// and no temporary file is left.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "base/output_file.h"

namespace {

// Eight threads create, fill and commit files in one shared temporary directory, and the directory
// is then read back as a whole. The fixture makes a fresh directory for each test and removes it
// with its contents afterwards, so the file count sees only what the test wrote.
class OutputFiles : public testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = testing::TempDir() + "vexil_output_XXXXXX";
        // mkdtemp replaces the X characters in place, hence the writable buffer.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string path(const std::string& name) const { return dir + "/" + name; }
    std::string dir;
};

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(OutputFiles, ThreadsWritingAtOnceEachGetTheirOwnFile) {
    constexpr int kThreads = 8, kFiles = 60;
    std::vector<std::thread> pool;
    std::vector<int> failures(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        pool.emplace_back([&, t] {
            for (int i = 0; i < kFiles; ++i) {
                const std::string name = path(std::to_string(t) + "-" + std::to_string(i));
                vexil::OutputFile file;
                if (!file.create(name)) {
                    // Each thread touches only its own element, so no lock is needed, and the
                    // counts are read after the joins.
                    ++failures[t];
                    continue;
                }
                // The content is the file's own path, so bytes that landed in another thread's
                // file show up below.
                std::fputs(name.c_str(), file.stream());
                if (!file.commit()) ++failures[t];
            }
        });
    }
    for (auto& t : pool) t.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        ++files;
        EXPECT_EQ(slurp(entry.path().string()), entry.path().string());
    }
    // 8 * 60 = 480 entries; a leftover temporary file would raise the count.
    EXPECT_EQ(files, kThreads * kFiles);
}

}  // namespace
