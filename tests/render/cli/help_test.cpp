// vexil render --help as written from a table of options: the layout the
// reference and the manual page share (groups in the table's order, names,
// negations, values, defaults, long words on a line of their own).
#include <gtest/gtest.h>

#include "render/cli/help.h"
#include "render/cli/help_output.h"

namespace vexil::render {
namespace {

TEST(Help, GroupsNamesValuesAndDefaultsFromTheTable) {
    std::vector<OptionInfo> table(4);
    table[0] = {.name = "output", .letter = "o", .value = "FILE", .help = "picture to write", .group = "Output"};
    table[1] = {.name = "aa", .value = "INT in [1, 16]", .fallback = "3", .help = "samples", .group = "Camera"};
    table[2] = {.name = "gloss", .flag = true, .help = "highlights", .group = "Camera", .negation = "no-gloss"};
    table[3] = {.name = "supercell-of-a-long-name", .value = "A,B,C", .help = "repeat", .group = "Camera"};
    const std::vector<Positional> words = {{"INPUT", true, false, "molecule file"},
                                           {"TRAJECTORY", false, true, "trajectories"}};
    EXPECT_EQ(help_text("Draws.", words, table),
              "Draws.\n"
              "\n"
              "Usage: vexil render [OPTIONS] INPUT [TRAJECTORY...] [-o OUTPUT]\n"
              "\n"
              "  INPUT                       molecule file\n"
              "  TRAJECTORY...               trajectories\n"
              "  -h, --help                  print this help and exit\n"
              "\n"
              "Output:\n"
              "  -o, --output FILE           picture to write\n"
              "\n"
              "Camera:\n"
              "  --aa INT in [1, 16]         samples (default: 3)\n"
              "  --gloss, --no-gloss         highlights\n"
              "  --supercell-of-a-long-name A,B,C\n"
              "                              repeat\n");
}

// The command's own --help lists every option of the parser's table, under
// its group, in the table's order.
TEST(Help, TheCommandsHelpIsTheTables) {
    const std::string text = help_output();
    std::size_t at = 0;
    std::string group;
    for (const OptionInfo& o : option_table()) {
        SCOPED_TRACE(o.name);
        if (o.group != group) {
            group = o.group;
            at = text.find("\n" + group + ":\n", at);
            ASSERT_NE(at, std::string::npos) << "no heading " << group;
        }
        at = text.find("  " + option_words(o), at);
        ASSERT_NE(at, std::string::npos);
        const std::size_t end = text.find('\n', text.find(o.help, at));
        EXPECT_LT(text.find(o.help, at), text.find("\n  -", at + 1)) << "its help is not on its line";
        if (!o.fallback.empty()) {
            EXPECT_NE(text.substr(at, end - at).find("(default: " + o.fallback + ")"), std::string::npos);
        }
    }
}

// An option that takes words says what they are (->type_name("COLOR"),
// "SEL", "WxH", ...): "TEXT" tells a reader of the reference nothing.
TEST(Help, EveryOptionNamesWhatItTakes) {
    for (const OptionInfo& o : option_table()) EXPECT_NE(o.value, "TEXT") << "--" << o.name << ": give it a type_name";
}

}  // namespace
}  // namespace vexil::render
