// --stats and the summary's time: a line a phase on standard error, the
// same picture with or without it, and the time of the whole run, reading
// from a slow pipe counted.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <vector>

#include "render/process.h"

namespace vexil_render_test {
namespace {

using Stats = Folder;

struct PhaseLine {
    std::string name;
    double seconds = -1, threads = -1, peak = -1;
};

// The stats lines of standard error, in order.
std::vector<PhaseLine> stats_lines(const std::string& err) {
    std::vector<PhaseLine> out;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);) {
        char name[16];
        PhaseLine p;
        if (std::sscanf(line.c_str(), "vexil: stats: %15s %lf s %lf threads busy peak %lf MB", name, &p.seconds,
                        &p.threads, &p.peak) == 4) {
            p.name = name;
            out.push_back(p);
        } else {
            EXPECT_EQ(line.find("stats"), std::string::npos) << line;
        }
    }
    return out;
}

// The seconds of the summary line "NAME: W x H, N atoms, M bonds, S s".
double summary_seconds(const std::string& err) {
    const size_t bonds = err.find(" bonds, ");
    return bonds == std::string::npos ? -1.0 : std::stod(err.substr(bonds + 8));
}

TEST_F(Stats, EveryPhaseOnceInOrderAndTheWholeRunInTheSummary) {
    spit(path("m.xyz"), kMolecule);
    // A FIFO that keeps the reader waiting a second after it has opened it
    // (the writer's open returns only then, however late the program starts
    // on a busy machine): the wait is reading, and the summary counts it.
    const std::string command = std::string("mkfifo slow.fifo && { ") + VEXIL_BINARY +
                                " render slow.fifo --format xyz -o slow.png --size 160x120 --stats &"
                                " exec 3>slow.fifo; sleep 1; cat m.xyz >&3; exec 3>&-; wait $!; }";
    const Result r = run("/bin/sh", {"-c", command});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<PhaseLine> lines = stats_lines(r.err);
    const std::vector<std::string> names{"read", "bonds", "scene", "tree", "trace", "shade", "encode", "write",
                                         "whole"};
    ASSERT_EQ(lines.size(), names.size()) << r.err;
    double phases = 0.0;
    for (size_t k = 0; k < names.size(); ++k) {
        EXPECT_EQ(lines[k].name, names[k]);
        EXPECT_GE(lines[k].seconds, 0.0) << lines[k].name;
        EXPECT_GE(lines[k].threads, 0.0) << lines[k].name;
        if (k + 1 < names.size()) phases += lines[k].seconds;
    }
    // Every phase of this run ran, and left the memory it had.
    for (size_t k = 0; k < names.size(); ++k) EXPECT_GT(lines[k].peak, 0.0) << lines[k].name;
    EXPECT_GE(lines[0].seconds, 0.9) << r.err;    // the wait
    EXPECT_LT(lines[0].threads, 0.5) << r.err;    // waiting is not working
    EXPECT_GT(lines[4].seconds, 0.0) << r.err;    // some tracing
    EXPECT_GE(summary_seconds(r.err), 0.9) << r.err;
    EXPECT_LE(phases, lines.back().seconds + 0.005) << r.err;
    // The summary is rounded to 0.01 s, the whole run to 0.001 s: half a
    // hundredth apart at most (a hair more, as 1.015 + 0.005 < 1.02 in doubles).
    EXPECT_GE(lines.back().seconds + 0.005 + 1e-9, summary_seconds(r.err)) << r.err;

    // The picture is the one drawn without --stats, which says nothing more.
    const Result plain = vexil({"render", "m.xyz", "-o", "plain.png", "--size", "160x120"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.err.find("stats"), std::string::npos) << plain.err;
    EXPECT_EQ(slurp(path("plain.png")), slurp(path("slow.png")));
}

TEST_F(Stats, ARunOfFramesCountsEveryFrameAndSaysItOnce) {
    std::string frames;
    for (int k = 0; k < 3; ++k) frames += kMolecule;
    spit(path("t.xyz"), frames);
    for (const char* size : {"40x30", "4000x10"}) {  // two frames at once in memory, and one at a time
        const Result r =
            vexil({"render", "t.xyz", "--frames", "0:3", "-o", "f%d.png", "--size", size, "--stats", "-q"});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<PhaseLine> lines = stats_lines(r.err);
        ASSERT_EQ(lines.size(), 9u) << r.err;
        for (const PhaseLine& p : lines) EXPECT_GT(p.peak, 0.0) << size << " " << p.name;
        EXPECT_GT(lines[4].seconds, 0.0) << r.err;
    }
}

}  // namespace
}  // namespace vexil_render_test
