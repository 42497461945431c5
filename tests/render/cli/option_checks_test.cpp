// The checks of the numeric options: finite numbers inside their range, and
// bounds printed as a person writes them.
#include <gtest/gtest.h>

#include <cfloat>

#include "render/cli/option_checks.h"

namespace vexil::render {
namespace {

// Bounds of everyday size are written out in full, where %g would turn 1e-6 into 1e-06. Extreme
// values keep an exponent, since 1e-300 in full would need some three hundred zeros.
TEST(OptionChecks, BoundsReadAsPeopleWriteThem) {
    const std::pair<double, const char*> cases[] = {
        {0.0, "0"},           {0.01, "0.01"},          {179.0, "179"},
        {1e-6, "0.000001"},   {1e6, "1000000"},        {-2.5, "-2.5"},
        {1e-300, "1e-300"},   {DBL_MAX, "1.7976931348623157e+308"},
    };
    for (const auto& [x, text] : cases) EXPECT_EQ(readable(x), text);
}

// The message of a check for `text`, empty when it passes.
std::string verdict(const CLI::Validator& check, std::string text) { return check(text); }

TEST(OptionChecks, OnlyFiniteNumbersInTheirRangePass) {
    struct Case {
        CLI::Validator check;
        std::vector<std::string> pass, refused;
        std::string wanted;
    };
    // The edges are where these checks differ. -0 equals 0, so number_above(0) refuses it and
    // number_at_least(0) takes it. 1e-308 is tiny but still above 0, while 1e400 is beyond a
    // double. nan fails every comparison, so a check written as "refuse if below or above" would
    // let it through.
    const Case cases[] = {
        {number_from(0.01, 179.0), {"0.01", "20", "179", "1e2"}, {"nan", "inf", "-inf", "0", "180", "x", "", "1e400"},
         "wants a number from 0.01 to 179, not '"},
        {number_above(0.0), {"1e-308", "5", "1e300"}, {"0", "-1", "nan", "inf", "1e400", "-0"},
         "wants a finite number above 0, not '"},
        {number_at_least(0.0), {"0", "-0", "0.15"}, {"-1e-300", "nan", "inf", "-inf"},
         "wants a finite number of 0 or more, not '"},
        {whole_from(1, 16), {"1", "16"}, {"0", "17", "nan", "1.5", "99999999999999999999"},
         "wants a whole number from 1 to 16, not '"},
        {whole_at_least(1), {"1", "100000"}, {"0", "-3", "nan"}, "wants a whole number of 1 or more, not '"},
    };
    for (const Case& c : cases) {
        for (const std::string& p : c.pass) EXPECT_EQ(verdict(c.check, p), "") << p;
        // The whole message is compared: wanted ends with an opening quote, and the refused text
        // and a closing quote complete it.
        for (const std::string& r : c.refused) EXPECT_EQ(verdict(c.check, r), c.wanted + r + "'") << r;
    }
}

}  // namespace
}  // namespace vexil::render
