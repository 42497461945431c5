// The parser's table of options, which the reference, the manual page and
// the module's keywords are written from.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "render/cli/help_output.h"
#include "render/cli/options.h"

namespace vexil::render {
namespace {

TEST(OptionTable, EveryOptionHasAGroupAndIsWhatTheHelpLists) {
    const auto table = option_table();
    // Stops here if the table is nearly empty, as the loop below would pass without checking
    // anything.
    ASSERT_GT(table.size(), 50u);
    const std::string text = help_output();
    std::set<std::string> names;
    for (const OptionInfo& o : table) {
        SCOPED_TRACE(o.name);
        EXPECT_FALSE(o.group.empty()) << "add it to its group in kGroups";
        // insert reports false for a name that is already in the set, so an option listed twice
        // fails here.
        EXPECT_TRUE(names.insert(o.name).second);
        EXPECT_NE(text.find("--" + o.name), std::string::npos);
        EXPECT_FALSE(o.help.empty());
        // An option either is a flag or names the value it takes, not both and not neither.
        EXPECT_EQ(o.flag, o.value.empty());
    }
}

TEST(OptionTable, GivesValuesDefaultsAndNegations) {
    std::set<std::string> seen;
    for (const OptionInfo& o : option_table()) {
        if (o.name == "aa") {
            EXPECT_EQ(o.value, "INT in [1, 16]");
            EXPECT_EQ(o.fallback, "3");
            EXPECT_EQ(o.group, "Camera");
        } else if (o.name == "gloss") {
            EXPECT_TRUE(o.flag);
            EXPECT_EQ(o.negation, "no-gloss");
        } else if (o.name == "orient") {
            EXPECT_TRUE(o.flag);
            EXPECT_EQ(o.negation, "");
        } else {
            // Skips the insert below, so `seen` gathers only the three options checked here.
            continue;
        }
        seen.insert(o.name);
    }
    // Without this count, an option that was renamed or dropped would simply not be met, and its
    // checks would pass unrun.
    EXPECT_EQ(seen.size(), 3u);
}

}  // namespace
}  // namespace vexil::render
