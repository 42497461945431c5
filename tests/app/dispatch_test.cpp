// The program's first word: `render` and `import` go to the modern
// commands, everything else to the classic command exactly as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "classic/test_util.h"
#include "render/process.h"

namespace vexil_render_test {
namespace {

// The dispatching main against the classic command run in-process: the
// same words on standard output, the same status, the same picture.
using Classic = Folder;

TEST_F(Classic, RunsExactlyAsBefore) {
    const std::string bucky = std::string(VEXIL_EXAMPLES) + "/bucky.coo";
    struct Case {
        std::vector<std::string> args;
        bool hint;  // the one line on stderr pointing to render
    } cases[] = {
        {{}, false},
        {{"foo"}, true},
        {{"mol.xyz"}, true},
        {{"/i" + bucky, "/t" + path("classic.tga"), "/w60", "/h50", "/x20", "/l"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
        const auto expected = vexil_test::run_program(c.args);
        const std::string classic_picture = slurp(path("classic.tga"));
        std::filesystem::remove(path("classic.tga"));
        const Result r = vexil(c.args);
        EXPECT_EQ(r.status, expected.status);
        EXPECT_EQ(r.out, expected.out);
        EXPECT_EQ(slurp(path("classic.tga")), classic_picture);
        EXPECT_EQ(r.err.find("vexil render") != std::string::npos, c.hint) << r.err;
    }
    const std::string foo = vexil({"foo"}).out;
    const std::string last = "\ninvalid parameter on command line";
    ASSERT_GE(foo.size(), last.size());
    EXPECT_EQ(foo.substr(foo.size() - last.size()), last);
}

TEST_F(Classic, ImportIsTheImporter) {
    spit(path("w.xyz"), "3\nwater\nO 0 0 0.1173\nH 0 0.7572 -0.4692\nH 0 -0.7572 -0.4692\n");
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"}, {"--center", "w.xyz"}, {"nothing.xyz"}}) {
        std::vector<std::string> with_word{"import"};
        with_word.insert(with_word.end(), args.begin(), args.end());
        const Result ours = vexil(with_word), theirs = run(VEXIL_IMPORT_BINARY, args);
        EXPECT_EQ(ours.status, theirs.status);
        EXPECT_EQ(ours.out, theirs.out);
        EXPECT_EQ(ours.err.empty(), theirs.err.empty());
    }
}

}  // namespace
}  // namespace vexil_render_test
