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
    double counted = 0.0;
    {
        PhaseTimer b(&stats, Phase::read);
        sleep_ms(20);
        b.finish();
        counted = stats.seconds(Phase::read);
        sleep_ms(30);  // after finish: not counted, nor when b goes
    }
    // Sleeps may run long on a busy machine, never short.
    EXPECT_GE(counted, 0.039);
    EXPECT_EQ(stats.seconds(Phase::read), counted);
    EXPECT_GT(stats.peak_bytes(Phase::read), 0u);
    EXPECT_EQ(stats.seconds(Phase::bonds), 0.0);
    EXPECT_EQ(stats.peak_bytes(Phase::bonds), 0u);  // never ran

    // Two threads: one traces for 90 ms, the other shades for 10 ms and
    // writes for 80 (told, so that a busy machine cannot skew the shares).
    // Half the wall to tracing, an eighth as much to shading as to writing;
    // the three add up to the wall.
    using std::chrono::milliseconds;
    const auto begin = std::chrono::steady_clock::now();
    {
        SharedPhases shared(&stats);
        std::thread other([&] {
            shared.add(Phase::shade, milliseconds(10));
            shared.add(Phase::write, milliseconds(80));
        });
        shared.add(Phase::trace, milliseconds(90));
        int ran = 0;
        shared.time(Phase::encode, [&] { ++ran; });  // time() runs its work and adds to its phase
        EXPECT_EQ(ran, 1);
        other.join();
        sleep_ms(5);  // some wall to split
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    const double trace = stats.seconds(Phase::trace), shade = stats.seconds(Phase::shade),
                 write = stats.seconds(Phase::write), encode = stats.seconds(Phase::encode);
    const double all = trace + shade + write + encode;
    EXPECT_LE(all, wall + 1e-6);
    EXPECT_GE(all, 0.005);
    EXPECT_NEAR(trace / all, 0.5, 0.01);
    EXPECT_NEAR(shade / write, 0.125, 1e-3);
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
