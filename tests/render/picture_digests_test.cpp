// Whole modern pictures against digests stored from a build whose pictures
// were checked by eye and by the picture tests: any change of a single byte
// of these is a change of the picture.  A change that means to alter what a
// look draws replaces its row here, command line and all.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "process.h"
#include "sha256.h"

namespace vexil_render_test {
namespace {

struct Stored {
    const char* options;  // after `vexil render m.xyz -q -o OUTPUT`, m.xyz being kMolecule
    const char* output;
    const char* digest;  // SHA-256 of the file
};

// Small, so that all of them take a fraction of a second.
const Stored kPictures[] = {
    {"--size 64x48 --aa 2 --rotate 20,30,0", "plain.ppm",
     "24f3d6ca9d3a820761fba14882744655220e1784a095d182e392984b09890984"},
    {"--size 64x48 --aa 2 --rotate 20,30,0 --shadows", "shadows.ppm",
     "813686d9f686dea91cc03456650ceb956bcdfd4d2650168b43d8d1ba6fed1f21"},
    {"--size 64x48 --aa 2 --rotate 20,30,0 --soft-shadows 4", "soft.ppm",
     "0d7100ccd0d501c5b7e7a64ea3718f5f090e0e0eef35fccf4064dad40407ef47"},
    {"--size 64x48 --aa 2 --rotate 20,30,0 --ao 6", "ao.ppm",
     "17d78e81239095f9874913ea6dd4dc909bc7d5adc215e7c8dd1d83f67fc33312"},
    {"--size 64x48 --aa 2 --rotate 20,30,0 --outline 2", "outline.ppm",
     "c020b5be7711815e27aea99ebcecf2314ac6bd21eb8d854298dcb658310353bd"},
    {"--size 64x48 --aa 2 --rotate 20,30,0 --fog 0.7", "fog.ppm",
     "e4f463bf0593a4d6cc6443bf23c2e02ebd00e17f04b8754cac4bb30446249806"},
    {"--size 64x48 --aa 2 --rotate 20,30,0 --transparent --background navy", "transparent.tga",
     "e37b66692c85f667f343e9366f62aeff8b37d739f17a6160751c18b40bd38153"},
    {"--size 64x48 --aa 2 --rotate 20,30,0 --ortho", "ortho.ppm",
     "a690bca0d26717bc64e56d48af22310d31a96cec2d269441b41df92717743916"},
    {"--size 64x48 --aa 2 --rotate 110,-35,60 --orient", "rotated.ppm",
     "3a97226a6fd04596d867a41aadf3fb9cc6997f24f4609b542ab3ec24ca6d27fb"},
};

std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

using Digests = Folder;

TEST_F(Digests, ModernPicturesAreTheStoredOnes) {
    spit(path("m.xyz"), kMolecule);
    std::set<std::string> seen;
    for (const Stored& p : kPictures) {
        SCOPED_TRACE(std::string("vexil render m.xyz ") + p.options);
        std::vector<std::string> args{"render", "m.xyz", "-q", "-o", p.output};
        for (const std::string& w : words(p.options)) args.push_back(w);
        const Result r = vexil(args);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string bytes = slurp(path(p.output));
        const std::string digest = vexil_test::sha256_hex({bytes.begin(), bytes.end()});
        EXPECT_EQ(digest, p.digest);
        // Each look changes the picture: no two rows draw the same.
        EXPECT_TRUE(seen.insert(digest).second) << "the same picture as another row";
    }
}

}  // namespace
}  // namespace vexil_render_test
