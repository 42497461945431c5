// Pictures of double, triple and aromatic bonds: the same bytes on 1 and 7
// threads, each way of drawing them its own picture, and with
// --bond-orders off the picture of the same atoms read without orders.
#include <gtest/gtest.h>

#include <set>

#include "process.h"
#include "sha256.h"

namespace vexil_render_test {
namespace {

// 3-phenylprop-2-ynal: C=O, C#C and an aromatic ring (SD type 4).
const std::string kSdf =
    "probe\n"
    "  hand\n"
    "\n"
    " 16 16  0  0  0  0  0  0  0  0999 V2000\n"
    "    4.4845   -1.5702   -0.9254 O   0  0\n"
    "    3.8702   -0.5604   -1.2378 C   0  0\n"
    "    2.5119   -0.3564   -0.8074 C   0  0\n"
    "    1.3783   -0.1868   -0.4479 C   0  0\n"
    "    0.0288    0.0053   -0.0145 C   0  0\n"
    "   -0.6664    1.1619   -0.3756 C   0  0\n"
    "   -1.9838    1.3463    0.0492 C   0  0\n"
    "   -2.6063    0.3760    0.8343 C   0  0\n"
    "   -1.9136   -0.7793    1.1958 C   0  0\n"
    "   -0.5963   -0.9653    0.7719 C   0  0\n"
    "    4.3020    0.2433   -1.8545 H   0  0\n"
    "   -0.1904    1.9241   -0.9872 H   0  0\n"
    "   -2.5244    2.2464   -0.2321 H   0  0\n"
    "   -3.6320    0.5200    1.1648 H   0  0\n"
    "   -2.3986   -1.5356    1.8077 H   0  0\n"
    "   -0.0637   -1.8693    1.0585 H   0  0\n"
    "  1  2  2  0\n"
    "  2  3  1  0\n"
    "  3  4  3  0\n"
    "  4  5  1  0\n"
    "  5  6  4  0\n"
    "  6  7  4  0\n"
    "  7  8  4  0\n"
    "  8  9  4  0\n"
    "  9 10  4  0\n"
    " 10  5  4  0\n"
    "  2 11  1  0\n"
    "  6 12  1  0\n"
    "  7 13  1  0\n"
    "  8 14  1  0\n"
    "  9 15  1  0\n"
    " 10 16  1  0\n"
    "M  END\n";
// The same sixteen atoms as kSdf, in the same order and with the same coordinates, but with no
// bonds given. Pictures of the two are compared byte for byte, so a coordinate changed in one has
// to be changed in the other.
const std::string kXyz =
    "16\n"
    "probe\n"
    "O 4.4845 -1.5702 -0.9254\n"
    "C 3.8702 -0.5604 -1.2378\n"
    "C 2.5119 -0.3564 -0.8074\n"
    "C 1.3783 -0.1868 -0.4479\n"
    "C 0.0288 0.0053 -0.0145\n"
    "C -0.6664 1.1619 -0.3756\n"
    "C -1.9838 1.3463 0.0492\n"
    "C -2.6063 0.3760 0.8343\n"
    "C -1.9136 -0.7793 1.1958\n"
    "C -0.5963 -0.9653 0.7719\n"
    "H 4.3020 0.2433 -1.8545\n"
    "H -0.1904 1.9241 -0.9872\n"
    "H -2.5244 2.2464 -0.2321\n"
    "H -3.6320 0.5200 1.1648\n"
    "H -2.3986 -1.5356 1.8077\n"
    "H -0.0637 -1.8693 1.0585\n";

// The options are one string, cut into arguments by words() below; the digest is compared as text
// with what sha256_hex returns.
struct Stored {
    const char* options;
    const char* digest;  // SHA-256 of the PPM
};

// The digests hold only for the molecule above and for the size, smoothing and rotation fixed in
// draw below: a change to any of these calls for new ones. No two rows may give the same picture.
const Stored kPictures[] = {
    {"", 
     "b05ac9345e8a7669a7ffbbe939bf6c82f72acbebf24ef65235543d02e8165a99"},
    {"--aromatic dashed", 
     "cc8910b2b9a97558b98def263ae4f01c47e3dc6d62caf2e3b0c412be4659b72d"},
    {"--style sticks", 
     "d6e8c17ba5e4db844edd62c1c7b3b86d00b394978a0a99cfe8b7a4a7c613d57b"},
    {"--style sticks --aromatic dashed --bond-color grey", 
     "c596c1bb4593bc4e74a26fb4368dbc5af2477e48948cdd0072eaf33a9cf6d735"},
};

// An empty string gives no words, so the first row of kPictures adds no argument. There is no
// quoting: a value with a space in it cannot be written in a row.
std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::string w;
    // The added space ends the last word, which would otherwise stay in w and be lost. A run of
    // spaces gives no empty words, as w is already empty at the second one.
    for (char c : text + " ") {
        if (c != ' ') w += c;
        else if (!w.empty()) out.push_back(w), w.clear();
    }
    return out;
}

using BondOrderPictures = Folder;

TEST_F(BondOrderPictures, StoredSameOnAnyThreadsAndOffIsPlain) {
    spit(path("p.sdf"), kSdf);
    spit(path("p.xyz"), kXyz);
    // Each call writes over the same p.ppm, so the bytes are read back at once and kept in strings
    // for the comparisons.
    auto draw = [&](const std::string& input, const std::string& options, int threads) {
        std::vector<std::string> args{"render", input, "-q", "-o", "p.ppm", "--size", "96x64", "--aa", "2",
                                      "--rotate", "10,20,0", "--threads", std::to_string(threads)};
        for (const std::string& w : words(options)) args.push_back(w);
        const Result r = vexil(args);
        EXPECT_EQ(r.status, 0) << r.err;
        return slurp(path("p.ppm"));
    };
    std::set<std::string> seen;
    for (const Stored& p : kPictures) {
        SCOPED_TRACE(std::string("vexil render p.sdf ") + p.options);
        const std::string bytes = draw("p.sdf", p.options, 1);
        EXPECT_EQ(bytes, draw("p.sdf", p.options, 7));
        const std::string digest = vexil_test::sha256_hex({bytes.begin(), bytes.end()});
        EXPECT_EQ(digest, p.digest);
        EXPECT_TRUE(seen.insert(digest).second) << "the same picture as another row";
        // Without the orders: single sticks, as the same atoms from XYZ.
        const std::string plain = draw("p.xyz", p.options, 1);
        // Shows that the orders are visible at all; without this the equality below would also
        // hold if they were never drawn.
        EXPECT_NE(bytes, plain);
        // The row's own options stay in force: the second row becomes "--aromatic dashed
        // --bond-orders off", and the dashes must then leave no trace.
        EXPECT_EQ(draw("p.sdf", std::string(p.options) + " --bond-orders off", 3), plain);
    }
}

TEST_F(BondOrderPictures, DashedLinesTheirNotesAndErrors) {
    // Two waters, one donating to the other, and a lone sodium by an oxygen.
    spit(path("w.xyz"),
         "7\n\nO 0 0 0\nH 0.96 0 0\nH -0.24 0.93 0\nO 2.9 0 0\nH 3.14 0.93 0\nH 3.14 -0.93 0\nNa 2.9 2.4 0\n");
    // Gives back the Result and not the picture, since the cases below also read messages and
    // failing statuses. The picture stays in w.ppm only until the next call.
    auto draw = [&](std::vector<std::string> extra, int threads = 1) {
        std::vector<std::string> args{"render", "w.xyz", "-o", "w.ppm", "--size", "96x64", "--aa", "2",
                                      "--threads", std::to_string(threads)};
        args.insert(args.end(), extra.begin(), extra.end());
        return vexil(args);
    };
    ASSERT_EQ(draw({}).status, 0);
    const std::string plain = slurp(path("w.ppm"));
    // With the plain picture already in the set, a row whose option draws nothing fails just as a
    // repeated picture does.
    std::set<std::string> seen{plain};
    for (const auto& extra : std::vector<std::vector<std::string>>{
             {"--hbonds"}, {"--dash", "1-5"}, {"--contacts", "element Na", "element O", "4"}, {"--coordination"},
             {"--hbonds", "--dash-color", "red", "--dash-radius", "0.1"}}) {
        const Result r = draw(extra);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string bytes = slurp(path("w.ppm"));
        EXPECT_TRUE(seen.insert(bytes).second) << extra[0] << ": the picture of another row";
        ASSERT_EQ(draw(extra, 7).status, 0);
        EXPECT_EQ(slurp(path("w.ppm")), bytes) << extra[0] << " on 7 threads";
    }
    // The hydrogen at x = 0.96 lies on the line between the oxygens at 0 and 2.9, 1.94 Å from the
    // second. The other hydrogens are about 3.27 Å or more from the other water's oxygen, so the
    // count is one.
    EXPECT_NE(draw({"--hbonds"}).err.find("1 hydrogen bonds drawn"), std::string::npos);
    // Among the atoms of one water alone there is none; the value only after '='.
    EXPECT_NE(draw({"--hbonds=index 1-3"}).err.find("0 hydrogen bonds drawn"), std::string::npos);
    // A bare --hbonds must not take the word after it as its value: here that word is the input
    // file.
    const Result after = vexil({"render", "--hbonds", "w.xyz", "-o", "w.ppm", "--size", "32x24"});
    EXPECT_EQ(after.status, 0) << after.err;
    // The file has seven atoms, so atom 8 is well formed but not there: status 1. The three below
    // cannot be read as options and give status 2.
    EXPECT_EQ(draw({"--dash", "1-8"}).status, 1);
    EXPECT_EQ(draw({"--dash", "1:2"}).status, 2);
    EXPECT_EQ(draw({"--contacts", "element Na", "element O", "far"}).status, 2);
    EXPECT_EQ(draw({"--hbonds=resname (("}).status, 2);
}

TEST_F(BondOrderPictures, ArrowsOfAPerAtomVector) {
    spit(path("f.xyz"),
         "3\nProperties=species:S:1:pos:R:3:forces:R:3\nO 0 0 0.12 0 0 1\nH 0 0.76 -0.47 0 0.5 -0.2\n"
         "H 0 -0.76 -0.47 0 -0.5 -0.2\n");
    // A failed run gives "status N" in place of the bytes, so pictures and refusals are compared
    // in the same way. The atoms and their forces lie in the plane x = 0, with the oxygen's force
    // along z; the turn about y keeps that arrow from being seen end on.
    auto draw = [&](std::vector<std::string> extra, int threads = 1) {
        std::vector<std::string> args{"render", "f.xyz", "-o", "f.ppm", "--size", "64x64", "--aa", "2",
                                      "--rotate", "0,60,0", "--threads", std::to_string(threads)};
        args.insert(args.end(), extra.begin(), extra.end());
        const Result r = vexil(args);
        return r.status == 0 ? slurp(path("f.ppm")) : "status " + std::to_string(r.status);
    };
    const std::string plain = draw({}), arrows = draw({"--arrows", "forces"});
    EXPECT_NE(arrows, plain);
    EXPECT_EQ(draw({"--arrows", "forces"}, 7), arrows);
    EXPECT_NE(draw({"--arrows", "forces", "--arrow-scale", "0.5", "--arrow-color", "red"}), arrows);
    // The file names its vector column "forces", so another name is found missing only once the
    // file is read: status 1. A negative scale is wrong whatever the file holds: status 2.
    EXPECT_EQ(draw({"--arrows", "magmoms"}), "status 1");
    EXPECT_EQ(draw({"--arrows", "forces", "--arrow-scale", "-1"}), "status 2");
}

}  // namespace
}  // namespace vexil_render_test
