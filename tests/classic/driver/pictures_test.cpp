// Whole pictures against digests stored once from a program whose pictures
// agree with an independent implementation: any change of a single byte of
// these scenes is a fault.  They are rendered one after another in one
// process, in both orders, so that nothing of one picture reaches the next.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "classic/test_util.h"
#include "sha256.h"

namespace {

// Ten atoms of all six drawn elements, oblique bonds of up to 1.9 Å.
const char* const kMolecule =
    "7 -1.9 0.2 0.1\n6 -0.6 0.7 -0.3\n6 0.5 -0.2 0.4\n8 0.4 -1.4 0.3\n8 1.6 0.4 1.0\n"
    "16 -0.7 2.4 0.3\n15 2.9 -0.3 1.6\n1 -2.0 -0.7 0.5\n1 -0.5 0.8 -1.4\n1 -1.8 2.8 -0.2\n";

// Five coloured lights in use, one of them behind the molecule.
std::string five_lights(int depth) {
    return "viewer 0 0 0\nambient 0.15 0.12 0.1\n"
           "light1 0.35 0 0 1000 1 1 1\nlight2 0.25 1000 0 1100 1 0.6 0.6\n"
           "light3 0.2 -300 800 900 0.5 0.8 1\nlight4 0.15 200 -400 1500 0.9 0.9 0.3\n"
           "light5 0.1 128 96 -500 1 1 1\n"
           "specular_ks 0.7\nphong_n 35\nbackground 0.1 0.15 0.2\ninscreen " +
           std::to_string(depth) + "\nbond_radius_color 0.2 0.75 0.75 0.75\nbond_threshold 1.9\n";
}

struct Picture {
    const char* what;
    std::vector<std::string> args;  // besides /i and /t
    std::string coordinates;        // a file name, or the text of a scratch file
    const char* digest;
};

std::vector<Picture> pictures() {
    const std::string ex = VEXIL_EXAMPLES;
    const std::string mol = vexil_test::write_file("mol.coo", kMolecule);
    return {
        {"bucky 400 x 400 turned 20 degrees about x",
         {"/h400", "/w400", "/x20", "/f" + ex + "/atomic.def", "/c" + ex + "/valid.qzl"},
         ex + "/bucky.coo",
         "b199567c5bcea8a801484e439ab357c1cf1274181a2b4dfab18a10b5547af7f1"},
        {"odd size, turned about three axes, five lights",
         {"/w257", "/h191", "/x37", "/y-52", "/z113", "/f" + ex + "/cpk.def",
          "/c" + vexil_test::write_file("five.qzl", five_lights(700))},
         mol,
         "c5ad6c9b458579a61992d0c21fdc657efe62d0a85ede740846ccea73eceda870"},
        {"atoms in front of, across and behind the viewer's depth",
         {"/w99", "/h77", "/x-64", "/y25", "/z-150", "/c" + vexil_test::write_file("plane.qzl", five_lights(-975))},
         mol,
         "364b49d2cea9f5f11c42c82d8b1b2a2af59c782c6e52d160ce73987cf4205bb4"},
    };
}

std::string digest_of(const Picture& p) {
    const std::string out = vexil_test::scratch("picture.tga");
    std::vector<std::string> args = {"/i" + p.coordinates, "/t" + out, "/l"};
    args.insert(args.end(), p.args.begin(), p.args.end());
    const vexil_test::RunResult run = vexil_test::run_program(args);
    EXPECT_EQ(run.status, 0) << run.out;
    const std::string digest = vexil_test::sha256_hex(vexil_test::read_bytes(out));
    std::remove(out.c_str());
    return digest;
}

}  // namespace

TEST(Pictures, DigestOfKnownText) {
    const std::string abc = "abc";
    EXPECT_EQ(vexil_test::sha256_hex({abc.begin(), abc.end()}),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(vexil_test::sha256_hex({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(Pictures, StoredDigestsInEitherOrder) {
    const std::vector<Picture> list = pictures();
    for (const Picture& p : list) EXPECT_EQ(digest_of(p), p.digest) << p.what;
    for (auto p = list.rbegin(); p != list.rend(); ++p) EXPECT_EQ(digest_of(*p), p->digest) << p->what << ", again";
}
