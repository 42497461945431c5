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
     "882853917eb4ac1f4f74e25408e8a388af5f3ea5b3111e2083eeaceb4d47c059"},
    {"--size 64x48 --aa 2 --rotate 20,30,0 --soft-shadows 4", "soft.ppm",
     "1543dbd05036488a08718ae67f266f8b56da4885fb1420fe0d389373843a8e46"},
    {"--size 64x48 --aa 2 --rotate 20,30,0 --ao 6", "ao.ppm",
     "40beb72591d4a413c447cc0d5c6ebecd8c02d52821a93fe79108e0a1b26ef93b"},
    {"--size 64x48 --aa 2 --rotate 20,30,0 --outline 2", "outline.ppm",
     "c020b5be7711815e27aea99ebcecf2314ac6bd21eb8d854298dcb658310353bd"},
    {"--size 64x48 --aa 2 --rotate 20,30,0 --fog 0.7", "fog.ppm",
     "e619c8394b1cf986d942ec0d4783541520ea39390844bcdd79c58e2dc1b76189"},
    {"--size 64x48 --aa 2 --rotate 20,30,0 --transparent --background navy", "transparent.tga",
     "e37b66692c85f667f343e9366f62aeff8b37d739f17a6160751c18b40bd38153"},
    {"--size 64x48 --aa 2 --rotate 20,30,0 --ortho", "ortho.ppm",
     "a690bca0d26717bc64e56d48af22310d31a96cec2d269441b41df92717743916"},
    {"--size 64x48 --aa 2 --rotate 20,30,0 --gloss", "gloss.ppm",
     "93ec1756788c69451fd90911fb26768ec9583864fceaee9c126df5d95a5f46e4"},
    {"--size 64x48 --aa 2 --rotate 20,30,0 --look paper", "paper.ppm",
     "47dcd09fd57334f27978bf546cf7e8db65c5dd233a130cfc63cae080c3e586e7"},
    {"--size 64x48 --aa 2 --rotate 20,30,0 --look glossy", "glossy.ppm",
     "4b91bc81ab6b00d05230f52b258ba72f88ee4131e9574a1c41dde8d836ad11b2"},
    {"--size 64x48 --aa 2 --rotate 110,-35,60 --orient", "rotated.ppm",
     "3480e95ac6cb63a6eec60c0bf74fab17c877720f81d3c9eca65f78fdc26034ed"},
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
