// What `vexil render` refuses to draw and what drawing costs: coordinates
// and sizes beyond the renderer's reach are input or usage errors before
// any scene is built, and a lattice's peak memory per atom and per bond
// stays under its bound.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "render/process.h"

namespace vexil_render_test {
namespace {

using Reach = Folder;

// The names in the folder, sorted.
std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Twenty carbons in a row and `last` after them: enough atoms for the tree
// to bin them.
std::string row_and(const std::string& last) {
    std::string xyz = "21\nrow\n";
    for (int i = 0; i < 20; ++i) xyz += "C " + std::to_string(1.5 * i) + " 0 0\n";
    return xyz + last + "\n";
}

TEST_F(Reach, CoordinatesAndSizesBeyondItAreRefusedBeforeDrawing) {
    spit(path("far.xyz"), row_and("C 3.4e38 0 0"));
    spit(path("huge.xyz"), row_and("C 0 0 -1e300"));
    spit(path("edge.xyz"), row_and("C 1e30 -1e30 1e30"));
    spit(path("far.coo"), "6 0 0 0\n6 0 2e30 0\n");
    spit(path("far.pdb"),
         "ATOM      1  C   ALA A   1       0.000   0.000   0.000  1.00  0.00           C\n"
         "ATOM      2  C   ALA A   1       0.000 1.0e+31   0.000  1.00  0.00           C\n");
    // Frame 1 of a trajectory goes beyond: frame 0 is drawn, then the error.
    spit(path("walk.xyz"), "1\nf0\nC 0 0 0\n1\nf1\nC 0 0 5e30\n");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;  // part of the first line
        std::vector<std::string> made;  // pictures left
    } cases[] = {
        {{"far.xyz"}, 1, "vexil: far.xyz: atom 21: x coordinate 3.4e+38 is beyond ±1e+30 Å", {}},
        {{"huge.xyz"}, 1, "vexil: huge.xyz: atom 21: z coordinate -1e+300 is beyond", {}},
        {{"far.coo"}, 1, "vexil: far.coo: atom 2: y coordinate 2e+30 is beyond", {}},
        {{"far.pdb"}, 1, "vexil: far.pdb: atom 2: y coordinate 1e+31 is beyond", {}},
        {{"walk.xyz", "--frames", "all", "-o", "w%d.png"}, 1, "vexil: walk.xyz: atom 1 of frame 1: z coordinate", {"w0.png"}},
        {{"edge.xyz", "--atom-scale", "1e29"}, 0, "", {"out.png"}},
        {{"edge.xyz", "--atom-scale", "1e50"}, 2, "vexil: --atom-scale 1e+50 makes spheres of radius up to", {}},
        {{"edge.xyz", "--bond-radius", "1e100"}, 2, "vexil: --bond-radius 1e+100:", {}},
        {{"edge.xyz", "--style", "sticks", "--bond-radius", "2e30"}, 2, "vexil: --bond-radius 2e+30:", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] + " " + c.args[2] : ""));
        std::vector<std::string> args{"render"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        if (std::find(c.args.begin(), c.args.end(), "-o") == c.args.end()) args.insert(args.end(), {"-o", "out.png"});
        args.insert(args.end(), {"--size", "40x30", "-q"});
        const Result r = vexil(args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.err.find(c.message), 0u) << r.err;
        // Nothing left beside the inputs but the pictures drawn: no
        // temporary file.
        std::vector<std::string> expected{"edge.xyz", "far.coo", "far.pdb", "far.xyz", "huge.xyz", "walk.xyz"};
        expected.insert(expected.end(), c.made.begin(), c.made.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names_in(dir), expected);
        for (const std::string& made : c.made) std::filesystem::remove(path(made));
    }
}

TEST_F(Reach, IsTheRenderersAlone) {
    // The importer writes what it reads, however far out.
    spit(path("far.xyz"), "2\n\nC 0 0 0\nC 1e64 0 0\n");
    const Result r = vexil({"import", "far.xyz", "-o", "far.coo"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(slurp(path("far.coo")), "6 0 0 0\n6 10000000000000000213204190094543968723012578712679649467743338496 0 0\n");
}

// A simple cubic lattice of carbon, `side` atoms along each edge.
std::string lattice(int side, double spacing) {
    std::string xyz = std::to_string(side * side * side) + "\nlattice\n";
    char line[64];
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j)
            for (int k = 0; k < side; ++k) {
                std::snprintf(line, sizeof line, "C %.1f %.1f %.1f\n", i * spacing, j * spacing, k * spacing);
                xyz += line;
            }
    return xyz;
}

// Runs `vexil args...` in `dir` and returns the child's peak resident
// memory in bytes, or -1 when it fails or takes longer than a minute.
long peak_memory(const std::string& dir, std::vector<std::string> args) {
    args.insert(args.begin(), VEXIL_BINARY);
    std::vector<char*> argv;
    for (auto& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    int status = 0;
    struct rusage usage {};
    while (wait4(pid, &status, WNOHANG, &usage) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return usage.ru_maxrss * 1024L;  // kilobytes on Linux
}

TEST_F(Reach, ALatticeTakesLessThan400BytesAnAtomAnd64ABond) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' own memory is not the program's";
#endif
    // 60^3 atoms, 1.5 Å apart: three bonds an atom; and the same atoms 3 Å
    // apart, with none.  What the bonds add, over what the atoms take on
    // their own, is the bonds' cost: the bond list, the scene's sticks and
    // what they add to the tree.
    constexpr long kSide = 60, kAtoms = kSide * kSide * kSide, kBonds = 3 * (kSide - 1) * kSide * kSide;
    spit(path("bonded.xyz"), lattice(kSide, 1.5));
    spit(path("apart.xyz"), lattice(kSide, 3.0));
    const std::vector<std::string> common{"--size", "64x48", "--threads", "4", "-q", "-o", "l.png"};
    auto args = [&](const char* input) {
        std::vector<std::string> a{"render", input};
        a.insert(a.end(), common.begin(), common.end());
        return a;
    };
    const long bonded = peak_memory(dir, args("bonded.xyz"));
    const long apart = peak_memory(dir, args("apart.xyz"));
    ASSERT_GT(bonded, 0);
    ASSERT_GT(apart, 0);
    EXPECT_LT(bonded, 400 * kAtoms) << bonded / kAtoms << " bytes an atom";
    EXPECT_LT(bonded - apart, 64 * kBonds) << (bonded - apart) / kBonds << " bytes a bond";
}

}  // namespace
}  // namespace vexil_render_test
