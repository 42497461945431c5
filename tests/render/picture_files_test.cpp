// The picture files themselves: each PNG inflated strictly to the end of its
// zlib stream, its chunks' CRCs checked, and its pixels those of the PPM or
// Targa of the same picture; the Targa headers byte for byte.
#include <gtest/gtest.h>

#include <sstream>

#include "pictures.h"

namespace vexil_render_test {
namespace {

using Files = Pictures;

// Three frames of a trajectory, for the pictures drawn two at a time.
const std::string kFrames = [] {
    std::ostringstream xyz;
    for (int f = 0; f < 3; ++f) xyz << "3\nframe " << f << "\nO 0 0 0\nC " << 1.2 + 0.1 * f << " 0 0\nC -1 -1.3 0.2\n";
    return xyz.str();
}();

TEST_F(Files, EveryPngIsOneWholeZlibStreamWithTheSamePixels) {
    spit(path("m.xyz"), kMolecule);
    spit(path("t.xyz"), kFrames);
    struct Case {
        std::vector<std::string> args;
        const char* reference;  // the same picture in another format
        uint32_t pixels_per_metre = 0;
    } cases[] = {
        {{"m.xyz", "--size", "64x48"}, "ppm"},
        {{"m.xyz", "--size", "64x48", "--transparent"}, "tga"},
        {{"m.xyz", "--size", "64x48", "--dpi", "300"}, "ppm", 11811},
        {{"m.xyz", "--size", "50x1"}, "ppm"},  // one row, one band
        {{"m.xyz", "--size", "40x397", "--aa", "1", "--threads", "1"}, "ppm"},
        {{"m.xyz", "--size", "40x397", "--aa", "1", "--threads", "8", "--transparent"}, "tga"},
        {{"m.xyz", "--size", "60x131", "--aa", "2", "--outline", "2", "--threads", "5"}, "ppm"},
        // One frame of a trajectory; all of them, traced two at a time into
        // memory and then written.
        {{"t.xyz", "--frame", "2", "--size", "30x20"}, "ppm"},
        {{"t.xyz", "--frames", "all", "--size", "30x20"}, "ppm"},
    };
    for (const Case& c : cases) {
        std::string what;
        for (const std::string& a : c.args) what += a + " ";
        SCOPED_TRACE(what);
        const bool frames = c.args[1] == "--frames";  // three pictures, numbered
        const std::string number = frames ? "%d" : "";
        render(c.args, "p" + number + ".png");
        render(c.args, "r" + number + "." + c.reference);
        for (int f = 0; f < (frames ? 3 : 1); ++f) {
            const std::string n = frames ? std::to_string(f) : "";
            const Image p = read_png(slurp(path("p" + n + ".png")));
            ASSERT_TRUE(p.ok()) << p.error;
            EXPECT_TRUE(same_pixels(p, read_picture(slurp(path("r" + n + "." + c.reference)))));
            EXPECT_EQ(p.pixels_per_metre, c.pixels_per_metre);
        }
    }
    // On standard output, the same file.
    draw({"m.xyz", "--size", "64x48"}, "p.png");
    const Result out = vexil({"render", "m.xyz", "--size", "64x48", "-q", "-o", "-"});
    ASSERT_EQ(out.status, 0) << out.err;
    EXPECT_TRUE(out.out == slurp(path("p.png")));
}

TEST_F(Files, TheStrictReaderRefusesBrokenPngs) {
    spit(path("m.xyz"), kMolecule);
    draw({"m.xyz", "--size", "20x10"}, "p.png");
    const std::string good = slurp(path("p.png"));
    ASSERT_TRUE(read_png(good).ok());
    const size_t iend = good.size() - 12, adler = iend - 12 - 4;  // the last IDAT holds the Adler-32 alone
    std::string crc = good, cut = good, tail = good, sum = good;
    crc[20] ^= 1;                      // inside IHDR, its CRC no longer fits
    cut.erase(adler, 16);              // the chunk of the Adler-32 gone
    tail += "x";                       // a byte after IEND
    sum[adler + 8] ^= 1;               // a wrong Adler-32 under a fitting CRC
    const uLong c = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(sum.data() + adler + 4), 8);
    for (int i = 0; i < 4; ++i) sum[adler + 12 + i] = static_cast<char>(c >> (24 - 8 * i));
    for (const std::string* bad : {&crc, &cut, &tail, &sum}) EXPECT_FALSE(read_png(*bad).ok());
}

TEST_F(Files, TargaHeadersSayDepthAlphaAndRowOrder) {
    spit(path("m.xyz"), kMolecule);
    // 300 x 2 pixels: 0x012c wide, low byte first.
    struct Case {
        bool classic, transparent;
        uint8_t bits, descriptor;  // descriptor: alpha bits, 0x20 when the top row comes first
    } cases[] = {
        {false, false, 24, 0x20},
        {false, true, 32, 0x28},
        {true, false, 24, 0x00},  // the classic command, bottom row first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.classic << c.transparent);
        if (c.classic) {
            const std::string bucky = std::string(VEXIL_EXAMPLES) + "/bucky.coo";
            ASSERT_EQ(vexil({"/i" + bucky, "/tp.tga", "/w300", "/h2"}).status, 0);
        } else {
            std::vector<std::string> args{"m.xyz", "--size", "300x2", "--aa", "1"};
            if (c.transparent) args.push_back("--transparent");
            draw(args, "p.tga");
            draw(args, "p.png");
        }
        const std::string tga = slurp(path("p.tga"));
        const std::string header("\0\0\2\0\0\0\0\0\0\0\0\0\x2c\x01\x02\0", 16);
        ASSERT_GE(tga.size(), 18u);
        EXPECT_EQ(tga.substr(0, 16), header);
        EXPECT_EQ(uint8_t(tga[16]), c.bits);
        EXPECT_EQ(uint8_t(tga[17]), c.descriptor);
        EXPECT_EQ(tga.size(), 18u + 300 * 2 * c.bits / 8);  // no footer
        if (c.classic) continue;
        // The rows in the order the header says: the PNG's.
        const Image t = read_targa(tga);
        ASSERT_TRUE(t.ok()) << t.error;
        EXPECT_TRUE(same_pixels(t, read_png(slurp(path("p.png")))));
    }
}

}  // namespace
}  // namespace vexil_render_test
