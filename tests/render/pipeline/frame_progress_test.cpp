// The progress line of a run of many pictures: its words, and silence where
// standard error is no terminal.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "render/pipeline/progress.h"

namespace {

using vexil::render::FrameProgress;

TEST(FrameProgress, SaysPicturesDoneTheRateAndTheTimeLeft) {
    EXPECT_EQ(FrameProgress::text(0, 1000, 0.0), "0 of 1000 pictures");
    EXPECT_EQ(FrameProgress::text(250, 1000, 10.0), "250 of 1000 pictures, 25.0 a second, 30 s left");
    EXPECT_EQ(FrameProgress::text(1000, 1000, 40.0), "1000 of 1000 pictures, 25.0 a second, 0 s left");
}

TEST(FrameProgress, WritesNothingWhereStandardErrorIsNoTerminal) {
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* file = open_memstream(&data, &size);
    ASSERT_NE(file, nullptr);
    {
        FrameProgress progress(file, 10, true);
        for (long k = 1; k <= 10; ++k) progress.update(k);
        progress.clear();
    }
    std::fclose(file);
    EXPECT_EQ(size, 0u);
    std::free(data);
}

}  // namespace
