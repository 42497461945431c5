// Values that do not fit their fields: 16-bit range checks on switches and
// file records, refusal of numbers that are not finite, and conversions that
// are defined for every double they can meet.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>
#include <type_traits>

#include "classic/driver/commandline.h"
#include "classic/driver/console.h"
#include "classic/driver/run.h"
#include "classic/scene/scene.h"
#include "classic/scene/types.h"
#include "image/targa.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// Captures console output and starts every test from a fresh state.
class ValuesTest : public testing::Test {
  protected:
    // The console is redirected before reset_all(), so anything the reset prints lands in the sink
    // too. mkdtemp() replaces the X's inside folder_ itself, which therefore holds the real path
    // afterwards.
    void SetUp() override {
        sink_ = std::tmpfile();
        vexil::console = sink_;
        vexil::reset_all();
        folder_ = testing::TempDir() + "values-XXXXXX";
        ASSERT_NE(mkdtemp(folder_.data()), nullptr);
    }
    // The order matters: the global console must stop pointing at the sink before the sink is
    // closed, and the files must go before rmdir(), which removes only an empty folder.
    void TearDown() override {
        vexil::console = stdout;
        std::fclose(sink_);
        for (const std::string& f : files_) std::remove(f.c_str());
        rmdir(folder_.c_str());
    }
    // Returns everything printed since SetUp(), not just what is new since the last call, so in a
    // loop over cases the text of earlier cases is still in it. Reading to the end leaves the
    // position there, and later messages are appended.
    std::string output() {
        std::fflush(sink_);
        std::rewind(sink_);
        std::string s;
        // c is an int so that EOF stays distinct from a byte of value 255.
        for (int c; (c = std::fgetc(sink_)) != EOF;) s += static_cast<char>(c);
        return s;
    }
    std::string file(const std::string& name, const std::string& text) {
        std::string p = folder_ + "/" + name;
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the path is handed to a reader. An existing file of that name is overwritten.
        std::ofstream(p, std::ios::binary) << text;
        // A name used by several cases is listed several times; the later removals merely fail,
        // and their result is ignored.
        files_.push_back(p);
        return p;
    }
    // The run's status when the call ends it (a switch throws, a reader
    // returns false), -1 when it lets the run go on.
    template <class F>
    int ends_with(F&& f) {
        try {
            // The branch is chosen at compile time from the callable's return type, and decltype
            // does not run it. A reader's false becomes 1, so refusals by readers and by switches
            // can be compared with the same number.
            if constexpr (std::is_same_v<decltype(f()), bool>) {
                return f() ? -1 : 1;
            } else {
                f();
            }
        } catch (const vexil::RunEnd& end) {
            return end.status;
        }
        return -1;
    }

    std::FILE* sink_ = nullptr;
    std::vector<std::string> files_;
    std::string folder_;  // the test's own, made and removed with it
};

TEST(Conversions, DoubleToInt16TruncatesAndSaturates) {
    // The fraction is dropped toward zero, and values outside the range stick to the nearer limit
    // instead of wrapping: 65536.5 gives 32767, where keeping the low 16 bits would give 0. NaN
    // has no nearer limit and gives 0.
    const struct {
        double in;
        int16_t out;
    } cases[] = {
        {0.0, 0},           {1.9, 1},          {-1.9, -1},        {32767.0, 32767},   {32767.9, 32767},
        {-32768.0, -32768}, {-32768.9, -32768}, {1e9, 32767},     {-1e9, -32768},     {kInf, 32767},
        {-kInf, -32768},    {kNan, 0},          {65536.5, 32767}, {-65537.0, -32768},
    };
    for (const auto& c : cases) EXPECT_EQ(vexil::to_int16(c.in), c.out) << c.in;
}

TEST(Conversions, ChannelByteIsDefinedForEveryValue) {
    // Inside the range the expected byte is the value times 255, cut off and not rounded: 0.5
    // gives 127.5 and so 127, 0.999 gives 254.745 and so 254.
    const struct {
        double in;
        int out;
    } cases[] = {
        {1.0, 255}, {0.5, 127}, {0.999, 254}, {0.003, 0}, {1.2, 255}, {1e300, 255},
        {kInf, 255}, {-0.5, 0}, {-1e300, 0},  {-kInf, 0}, {kNan, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(vexil::channel_byte(c.in), c.out) << c.in;
}

TEST_F(ValuesTest, SwitchValuesAreRangeCheckedAtTheBoundaries) {
    // Width and height start at 0, so -1 is refused although it fits 16 bits, while rotations take
    // the whole range from -32768 to 32767. The longer numbers lie beyond 32 and 64 bits, where a
    // narrowing before the check could bring them back into range.
    const struct {
        const char* arg;
        bool refused;
    } cases[] = {
        {"/h0", false},      {"/h32767", false},  {"/h32768", true},   {"/h-1", true},     {"/w-2147483649", true},
        {"/w99999999999999999999", true},         {"/x-32768", false}, {"/x-32769", true}, {"/y32767", false},
        {"/z32768", true},   {"/Z-40000", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arg);
        vexil::reset_all();
        EXPECT_EQ(ends_with([&] { vexil::process_commandline(c.arg); }), c.refused ? 1 : -1);
    }
    // Only the last case holds -40000, so this also shows that the capital /Z is reported as the z
    // rotation.
    EXPECT_NE(output().find("the z rotation -40000 is out of range"), std::string::npos);
}

TEST_F(ValuesTest, SwitchTextWithoutNumberKeepsPreviousValue) {
    // There is no reset between the switches: the first three store values, and the last three,
    // with letters, nothing or a lone minus sign after the switch letter, must leave them alone.
    for (const char* arg : {"/w640", "/h480", "/x30", "/wabc", "/h", "/x-"}) vexil::process_commandline(arg);
    EXPECT_EQ(vexil::settings.width, 640.0);
    EXPECT_EQ(vexil::settings.height, 480.0);
    EXPECT_EQ(vexil::settings.xyz_rotation[0], 30);
}

TEST_F(ValuesTest, CoordinateRecordsAreCheckedUpToTheListEnd) {
    // An atomic number of 0 ends the list, so the unusable third record of the last case is never
    // judged. 1e999 is too large for a double and is refused with the same message as a written
    // infinity.
    const struct {
        const char* name;
        const char* text;
        bool refused;
        const char* message;
    } cases[] = {
        {"widest atomic numbers", "32767 1 0 0\n-32768 0 1 0\n", false, ""},
        {"atomic number too large", "6 1 0 0\n32768 0 0 0\n", true, "record 2 of"},
        {"atomic number too small", "-32769 1 0 0\n", true, "the atomic number -32769 does not fit"},
        {"nan coordinate", "6 1 nan 0\n", true, "record 1 of"},
        {"infinite coordinate", "6 1 0 0\n6 0 0 -inf\n", true, "a coordinate is not a finite number"},
        {"overflowing coordinate", "6 1e999 0 0\n", true, "a coordinate is not a finite number"},
        {"after the list's end", "6 1 0 0\n0 0 0 0\n99999 nan inf 0\n", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vexil::reset_all();
        vexil::settings.filename1 = file("values.coo", c.text);
        EXPECT_EQ(ends_with([] { return vexil::get_sphere_vals(vexil::console); }), c.refused ? 1 : -1);
        if (c.refused) {
            EXPECT_NE(output().find(c.message), std::string::npos) << output();
        }
    }
}

TEST_F(ValuesTest, RenderFileValuesAreChecked) {
    // These are ten records: v, a, five l, k, n and b. What a case appends therefore counts from
    // 11, which makes i record 11, r record 12 and t record 13 in the expected messages.
    const std::string head = "v 0 0 0\na 0.1 0.2 0.3\nl 1 2 3 4 1 1 1\nl 0 0 0 0 1 1 1\nl 0 0 0 0 1 1 1\n"
                             "l 0 0 0 0 1 1 1\nl 0 0 0 0 1 1 1\nk 0.5\nn 7\nb 0 0 0\n";
    const struct {
        const char* name;
        std::string text;
        bool refused;
        const char* message;
    } cases[] = {
        {"deepest", head + "i -32768\nr 1 1 1 1\nt 2\n", false, ""},
        {"too deep", head + "i -32769\nr 1 1 1 1\nt 2\n", true, "record 11 of"},
        {"depth far too wide", head + "i 99999999999999999999\n", true, "does not fit in 16 bits"},
        {"nan light", "v 0 0 0\na 0 0 0\nl 1 2 nan 4 1 1 1\n", true, "record 3 of"},
        {"infinite threshold", head + "i 5\nr 1 1 1 1\nt inf\n", true, "record 13 of"},
        {"nan in the unused viewer record", "v nan 0 0\n", true, "record 1 of"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vexil::reset_all();
        // The reader is given the whole switch, "/c" included, not the bare path.
        std::string arg = "/c" + file("values.qzl", c.text);
        EXPECT_EQ(ends_with([&] { return vexil::load_attribute_data(vexil::console, arg.c_str()); }), c.refused ? 1 : -1);
        if (c.refused) {
            EXPECT_NE(output().find(c.message), std::string::npos) << output();
        }
    }
    EXPECT_EQ(vexil::scene.inscreen, 800);  // the refused depth was never stored
}

TEST_F(ValuesTest, AtomicFileValuesAreChecked) {
    // The first record is valid, so the message must name the second; the nan stands in a field
    // after the radius.
    std::string arg = "/f" + file("values.def", "H 0.3 1 1 1\nC 0.5 nan 0 0\n");
    EXPECT_EQ(ends_with([&] { return vexil::read_atom_data(vexil::console, arg.c_str()); }), 1);
    EXPECT_NE(output().find("record 2 of"), std::string::npos);
}

// Names longer than a fixed field, and record words longer than 19
// characters, are read whole.
TEST_F(ValuesTest, LongNamesAndWordsAreReadWhole) {
    // The 300-letter word takes the place of the label "a", and the values must still arrive as
    // the ambient light: the record is known by its position, not by its label.
    std::string long_word(300, 'w');
    std::string head = "v 0 0 0\n" + long_word + " 0.1 0.2 0.3\n";
    std::string arg = "/c" + file("a_render_attribute_file_with_a_long_name.qzl", head);
    // The file stops after two records and the result is not looked at; what was read up to there
    // is stored all the same.
    vexil::load_attribute_data(vexil::console, arg.c_str());
    EXPECT_EQ(vexil::scene.ambient_l.r, 0.1);
    EXPECT_EQ(vexil::scene.ambient_l.b, 0.3);

    std::string coords = file("a_coordinate_file_with_a_rather_long_name.coo", "7 1 2 3\n");
    // The switch has to come first, since it supplies the file name that get_sphere_vals() then
    // opens.
    vexil::process_commandline(("/i" + coords).c_str());
    vexil::get_sphere_vals(vexil::console);
    EXPECT_EQ(vexil::scene.spherray[0].atomic_number, 7);
    EXPECT_EQ(vexil::scene.spherray[0].center.z, 3.0);
}

}  // namespace
