// The phases of a run: stretches on one thread add up, and the phases that
// share the pixel loop's threads split its wall time in proportion to the
// seconds each thread spent in each.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/run_stats.h"

namespace vexil {
namespace {

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

TEST(RunStats, StretchesAddUpAndSharedPhasesSplitTheirWall) {
    RunStats stats;
    {
        PhaseTimer a(&stats, Phase::read);
        sleep_ms(20);
    }
    {
        PhaseTimer b(&stats, Phase::read);
        sleep_ms(20);
        b.finish();
        sleep_ms(300);  // after finish: not counted
    }
    // Sleeps may run long on a busy machine, never short.
    EXPECT_GE(stats.seconds(Phase::read), 0.039);
    EXPECT_LT(stats.seconds(Phase::read), 0.3);
    EXPECT_GT(stats.peak_bytes(Phase::read), 0u);
    EXPECT_EQ(stats.seconds(Phase::bonds), 0.0);
    EXPECT_EQ(stats.peak_bytes(Phase::bonds), 0u);  // never ran

    // Two threads for 90 ms of wall: one traces for 90 ms, the other
    // shades for 10 ms and writes for 80.  Half the wall to tracing, an
    // eighth as much to shading as to writing; the three add up to the wall.
    const auto begin = std::chrono::steady_clock::now();
    {
        SharedPhases shared(&stats);
        std::thread other([&] {
            shared.time(Phase::shade, [] { sleep_ms(10); });
            shared.time(Phase::write, [] { sleep_ms(80); });
        });
        shared.time(Phase::trace, [] { sleep_ms(90); });
        other.join();
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    const double trace = stats.seconds(Phase::trace), shade = stats.seconds(Phase::shade),
                 write = stats.seconds(Phase::write);
    EXPECT_EQ(stats.seconds(Phase::encode), 0.0);
    EXPECT_LE(trace + shade + write, wall + 1e-6);
    EXPECT_GE(trace + shade + write, 0.089);
    EXPECT_NEAR(trace / (trace + shade + write), 0.5, 0.15);
    EXPECT_LT(shade / write, 0.5);
    EXPECT_GT(shade, 0.0);
}

TEST(RunStats, WithoutStatsNothingIsTimedAndTheWorkStillRuns) {
    int ran = 0;
    PhaseTimer t(nullptr, Phase::tree);
    t.finish();
    SharedPhases shared(nullptr);
    EXPECT_FALSE(shared.on());
    shared.time(Phase::trace, [&] { ++ran; });
    EXPECT_EQ(ran, 1);
}

TEST(RunStats, TheReportHasALineAPhaseThenTheWholeRun) {
    RunStats stats;
    stats.add(Phase::tree, 2.0, 6.0);
    const std::string report = stats.report(10.0);
    const char* const names[] = {"read", "bonds", "scene", "tree", "trace", "shade", "encode", "write", "whole"};
    size_t at = 0;
    for (const char* name : names) {
        const size_t line = report.find(std::string("vexil: stats: ") + name + " ", at);
        ASSERT_NE(line, std::string::npos) << name << "\n" << report;
        at = line + 1;
    }
    EXPECT_NE(report.find("tree       2.000 s   3.00 threads busy"), std::string::npos) << report;
    EXPECT_NE(report.find("whole     10.000 s"), std::string::npos) << report;
}

}  // namespace
}  // namespace vexil
