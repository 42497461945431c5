// Molecular surfaces through the command: a stored picture of each kind,
// the same bytes on 1 and 7 threads; --surface takes a selection only
// after '=', never the input; the summary gives the area; the surface's
// options without --surface and a bad selection are usage errors.
#include <gtest/gtest.h>

#include <set>

#include "process.h"
#include "sha256.h"

namespace vexil_render_test {
namespace {

// Methanol and a water beside it.
const char* const kXyz =
    "9\nmethanol and water\n"
    "C -0.047 0.664 0.000\n"
    "O -0.047 -0.758 0.000\n"
    "H -1.086 0.975 0.000\n"
    "H 0.437 1.081 0.884\n"
    "H 0.437 1.081 -0.884\n"
    "H 0.873 -1.044 0.000\n"
    "O 2.900 -1.300 0.300\n"
    "H 3.500 -0.600 0.500\n"
    "H 3.300 -2.000 0.800\n";

struct Stored {
    std::vector<std::string> options;
    const char* digest;  // SHA-256 of the PPM
};

const std::vector<Stored> kPictures = {
    {{"--surface", "--surface-opacity", "0.5"},
     "1f6ac9dac07157808308c7c940a9dd39f307d7b419a5881b85ae9c3d3cdabc7f"},
    {{"--surface=all", "--surface-kind", "sas", "--surface-color", "#6080c0"},
     "88dfafe9165c946d2aeafcc84ab110f857397d61282d667c167550e374e4aa5c"},
    {{"--surface", "--surface-kind", "gaussian", "--surface-clip", "element O"},
     "d81ccb7e76f74a4d00fa38cf183701225a7fb09196446ffb8e135ad7758f5cc7"},
};

using SurfacePictures = Folder;

TEST_F(SurfacePictures, StoredAndSameOnAnyThreads) {
    spit(path("m.xyz"), kXyz);
    auto draw = [&](const std::vector<std::string>& options, int threads) {
        std::vector<std::string> args{"render", "m.xyz", "-o", "m.ppm", "--size", "96x64", "--aa", "2",
                                      "--rotate", "10,20,0", "--threads", std::to_string(threads)};
        args.insert(args.end(), options.begin(), options.end());
        const Result r = vexil(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find(" surface "), std::string::npos) << r.err;
        return slurp(path("m.ppm"));
    };
    std::set<std::string> seen;
    for (const Stored& p : kPictures) {
        SCOPED_TRACE("vexil render m.xyz " + p.options[0] + " " + p.options[2]);
        const std::string bytes = draw(p.options, 1);
        EXPECT_EQ(bytes, draw(p.options, 7));
        const std::string digest = vexil_test::sha256_hex({bytes.begin(), bytes.end()});
        EXPECT_EQ(digest, p.digest);
        EXPECT_TRUE(seen.insert(digest).second) << "the same picture as another row";
    }
}

TEST_F(SurfacePictures, SelectionOnlyAfterEqualsAndUsageErrors) {
    spit(path("m.xyz"), kXyz);
    // Before the input, --surface takes no value: the input is still the input.
    const Result r = vexil({"render", "--surface", "m.xyz", "-o", "a.png", "--size", "40x30"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("a.png: 40 x 30, 9 atoms, 7 bonds, ses surface "), std::string::npos) << r.err;
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"--probe", "1.2"}, {"--surface-clip", "element O"}, {"--surface=elephant O"},
             {"--surface", "--surface-kind", "blob"}, {"--surface", "--probe", "-1"}}) {
        std::vector<std::string> args{"render", "m.xyz", "-o", "b.png"};
        args.insert(args.end(), bad.begin(), bad.end());
        const Result e = vexil(args);
        EXPECT_EQ(e.status, 2) << bad[0] << ": " << e.err;
    }
}

}  // namespace
}  // namespace vexil_render_test
