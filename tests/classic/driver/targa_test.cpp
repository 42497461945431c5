// The Targa header, the pixel bytes and the progress bar of the pixel loop.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "classic/test_util.h"
#include "image/targa.h"

namespace {

using Bytes = std::vector<unsigned char>;

// What the writer puts into a file for the given calls.
template <typename Body>
Bytes written(Body body) {
    // tmpfile opens in binary update mode, so the bytes can be read back unaltered through the
    // same handle, and the file vanishes when it is closed.
    std::FILE* f = std::tmpfile();
    {
        // The inner scope ends the writer's life before the file is rewound, so bytes it hands
        // over as late as its destruction are still counted.
        vexil::TargaWriter out(f);
        body(out);
    }
    std::fflush(f);
    std::rewind(f);
    Bytes bytes;
    // This must be an int: a pixel byte of 0xFF would look like EOF in a char and cut the result
    // short.
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<unsigned char>(c));
    std::fclose(f);
    return bytes;
}

}  // namespace

TEST(Targa, Header) {
    struct Case {
        double width, height;
        Bytes bytes;
    };
    // Width and height fill bytes 12 to 15, low byte first: 400 is 0x190 and gives 0x90 0x01, 300
    // is 0x12C and gives 0x2C 0x01. The 0x18 after them is 24 bits per pixel.
    const std::vector<Case> cases = {
        {400, 400, {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x90, 0x01, 0x90, 0x01, 0x18, 0}},
        {640, 480, {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x02, 0xE0, 0x01, 0x18, 0}},
        {1, 300, {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x00, 0x2C, 0x01, 0x18, 0}},
        {0, 0, {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x18, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        EXPECT_EQ(written([&](vexil::TargaWriter& w) { w.put_targa_header(c.width, c.height); }), c.bytes);
    }
}

// Blue, green, red; x 255 truncated, capped at 255; nothing below 0.
TEST(Targa, PixelBytes) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        vexil::Color c;
        Bytes bgr;
    };
    // The colour is listed as red, green, blue but the bytes are the other way round. Red 0.5
    // gives 127.5, cut to 0x7F in the last place; 0.003 gives 0.765 and so 0, while 0.004 gives
    // 1.02 and so 1. A NaN channel comes out as 0.
    const std::vector<Case> cases = {
        {{1.0, 1.0, 1.0}, {0xFF, 0xFF, 0xFF}},   {{0.5, 0.25, 0.0}, {0x00, 0x3F, 0x7F}},
        {{1.2, 0.999, 0.0}, {0x00, 0xFE, 0xFF}}, {{0.003, 0.0039, 0.004}, {1, 0, 0}},
        {{2.0, 1.003, 1.0039}, {255, 255, 255}}, {{-0.5, nan, 0.1}, {25, 0, 0}},
        {{0.0, 0.0, 0.0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.c.r << " " << c.c.g << " " << c.c.b);
        EXPECT_EQ(written([&](vexil::TargaWriter& w) { w.write_zeb_file(c.c); }), c.bgr);
    }
    // Pixels follow the header in the order written.
    Bytes both = written([](vexil::TargaWriter& w) {
        w.put_targa_header(2, 1);
        w.write_zeb_file({1.0, 0.0, 0.0});
        w.write_zeb_file({0.0, 0.0, 1.0});
    });
    ASSERT_EQ(both.size(), 24u);
    EXPECT_EQ(Bytes(both.begin() + 18, both.end()), (Bytes{0, 0, 255, 255, 0, 0}));
}

// One star before every row whose number divides out whole by height / 50.
TEST(Targa, ProgressStars) {
    std::string coo = vexil_test::write_file("one.coo", "6 1 0 0\n");
    std::string tga = vexil_test::scratch("out.tga");
    const std::string scale = "0    |    |    |    |    |    |    |    |    |    100\n";
    for (int height : {400, 480, 401, 14, 50, 0}) {
        SCOPED_TRACE(height);
        vexil_test::RunResult r =
            vexil_test::run_program({"/i" + coo, "/t" + tga, "/w1", "/h" + std::to_string(height)});
        ASSERT_EQ(r.status, 0) << r.out;
        const std::string head = "generating image file " + tga + "\n\n% Complete\n" + scale;
        std::size_t at = r.out.find(head);
        ASSERT_NE(at, std::string::npos) << r.out;
        std::string bar = r.out.substr(at + head.size());
        const std::string done = "\n\nThe Targa image file " + tga + " has been created  \n";
        // Height 400 has a step of 8, so 50 rows match. For 480 the step is 9.6, which meets a
        // whole row number every 48 rows, 10 times. For 14 the step is 0.28, and 7 / 0.28 falls
        // just short of 25 in doubles, so row 0 alone earns a star.
        int stars = height == 400 || height == 50 ? 50 : height == 480 ? 10 : height == 0 ? 0 : 1;
        EXPECT_EQ(bar, std::string(stars, '*') + done);
        // With a width of 1 each row is one pixel of 3 bytes after the 18 header bytes; height 0
        // leaves the bare header.
        EXPECT_EQ(vexil_test::read_bytes(tga).size(), 18u + 3u * height);
    }
    std::remove(tga.c_str());
}

// Rows of any length, from none to wider than the writer's buffer, mixed
// with single pixels, come out whole and in order.
TEST(Targa, RowsInOrder) {
    Bytes want;
    const Bytes got = written([&](vexil::TargaWriter& w) {
        // A fixed seed makes the rows the same on each run, and the unsigned arithmetic may wrap
        // without harm.
        unsigned seed = 1;
        for (std::size_t size : {0u, 3u, 6000u, 40000u, 3u, 65536u, 70001u, 30000u, 36000u}) {
            Bytes row(size);
            for (unsigned char& b : row) b = static_cast<unsigned char>((seed = seed * 1103515245u + 12345u) >> 16);
            w.put_row(row.data(), row.size());
            want.insert(want.end(), row.begin(), row.end());
            w.put({1, 2, 3});
            want.insert(want.end(), {1, 2, 3});
        }
    });
    // Compared as a bool so that a failure prints two sizes instead of some 247,000 bytes.
    EXPECT_TRUE(got == want) << got.size() << " bytes, not " << want.size();
}
