// The colour and emphasis options on the scene's own colours, before any
// shading: a map's ends at a property's ends, the run's range over every
// frame, chains apart, colours by selection in order, atoms left out and
// set back; and every bad value a usage error.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "render/run/frame_plan.h"
#include "render/run/memory_picture.h"
#include "render/cli/options.h"
#include "render/process.h"
#include "render/scene/colormap.h"
#include "render/scene/scene.h"

namespace vr = vexil::render;
namespace vm = vexil::molecule;

namespace {

// The options of `vexil render INPUT WORDS...`, or the usage status.
vr::Parsed parse(std::vector<std::string> words, const std::string& input = "in.xyz") {
    words.insert(words.begin(), {"render", input});
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    std::FILE* null = std::fopen("/dev/null", "w");
    vr::Parsed p = vr::parse_options(static_cast<int>(argv.size()), argv.data(), null, null);
    std::fclose(null);
    return p;
}

vr::Settings options(const std::vector<std::string>& words, const std::string& input = "in.xyz") {
    vr::Parsed p = parse(words, input);
    EXPECT_TRUE(p.settings) << p.message;
    return p.settings ? *p.settings : vr::Settings{};
}

// A row of `n` carbons 2 Å apart with B-factors `lo` .. `hi` evenly, chains
// A, B, C in turn.
vm::Molecule row(int n, double lo, double hi) {
    vm::Molecule m;
    vm::AtomFields::Column b{"bfactor", {}};
    for (int i = 0; i < n; ++i) {
        m.atoms.push_back({6, 2.0 * i, 0.0, 0.0});
        b.values.push_back(lo + (hi - lo) * i / (n - 1));
        m.fields.chains.push_back(std::string(1, static_cast<char>('A' + i % 3)));
    }
    m.fields.numeric.push_back(b);
    return m;
}

// Frame `which` of `frames` prepared as a run of them all prepares it.
vr::PreparedFrame prepared(const vr::Settings& o, const std::vector<vm::Molecule>& frames, std::size_t which = 0) {
    vr::Survey s;
    const bool one = frames.size() == 1;
    vr::survey_frames(
        o, one,
        [&](const vr::FrameVisitor& use) {
            for (std::size_t f = 0; f < frames.size(); ++f) {
                vm::Molecule copy = frames[f];
                use(static_cast<long>(f), copy);
            }
        },
        [](long, const vm::Molecule&) {}, s);
    vm::Molecule m = frames[which];
    return vr::prepare_frame(o, s, m, false, 1);
}

void expect_color(const vexil::Color& got, const vexil::Color& want) {
    EXPECT_EQ(got.r, want.r);
    EXPECT_EQ(got.g, want.g);
    EXPECT_EQ(got.b, want.b);
}

TEST(AtomLooks, PropertyEndsGetTheMapsEnds) {
    // The first and last entries of the published tables: viridis runs from
    // #440154 to #FDE725, magma from #000004 to #FCFDBF (in 8 bits).
    const std::tuple<const char*, vexil::Color, vexil::Color> maps[] = {
        {"viridis", {0.267004, 0.004874, 0.329415}, {0.993248, 0.906157, 0.143936}},
        {"magma", {0.001462, 0.000466, 0.013866}, {0.987053, 0.991438, 0.749504}},
        {"coolwarm", {0.2298057, 0.298717966, 0.753683153}, {0.705673158, 0.01555616, 0.150232812}},
    };
    for (const auto& [name, low, high] : maps) {
        SCOPED_TRACE(name);
        const auto f = prepared(options({"--color-by", "bfactor", "--colormap", name}), {row(11, 0.0, 100.0)});
        ASSERT_EQ(f.scene.colors.size(), 11u);
        expect_color(f.scene.colors.front(), low);
        expect_color(f.scene.colors.back(), high);
        expect_color(f.scene.colors[5], vr::colormap_at(*vr::colormap_named(name), 0.5));
        EXPECT_EQ(f.note, "");
    }
}

TEST(AtomLooks, RangeIsTheWholeRunsOrFixed) {
    // Frame 0 holds 0..50, frame 1 50..100: frame 0's top is the map's middle.
    const std::vector<vm::Molecule> run = {row(6, 0.0, 50.0), row(6, 50.0, 100.0)};
    const auto first = prepared(options({"--color-by", "bfactor"}), run, 0);
    expect_color(first.scene.colors.front(), vr::colormap_at(vr::Colormap::viridis, 0.0));
    expect_color(first.scene.colors.back(), vr::colormap_at(vr::Colormap::viridis, 0.5));
    // A fixed range clamps what lies outside it.
    const auto fixed = prepared(options({"--color-by", "bfactor", "--color-range", "20,80"}), {row(11, 0.0, 100.0)});
    for (int i : {0, 1, 2}) expect_color(fixed.scene.colors[i], vr::colormap_at(vr::Colormap::viridis, 0.0));
    expect_color(fixed.scene.colors[5], vr::colormap_at(vr::Colormap::viridis, 0.5));
    for (int i : {8, 9, 10}) expect_color(fixed.scene.colors[i], vr::colormap_at(vr::Colormap::viridis, 1.0));
}

TEST(AtomLooks, MissingValuesAreGreyWithANote) {
    vm::Molecule m = row(4, 0.0, 3.0);
    m.fields.numeric[0].values[2] = NAN;
    const auto some = prepared(options({"--color-by", "bfactor"}), {m});
    expect_color(some.scene.colors[2], vr::kMissingColor);
    expect_color(some.scene.colors[3], vr::colormap_at(vr::Colormap::viridis, 1.0));
    EXPECT_EQ(some.note, "1 of 4 atoms has no bfactor: it is grey");
    // a property no atom has is a usage error naming what the file has, and
    // the one meant
    for (const auto& [by, said] : {std::pair{"pLDDT", "--color-by pLDDT: no such property; the file has: element, "
                                                      "index, chain, bfactor"},
                                   std::pair{"bfactors", "--color-by bfactors: no such property; did you mean "
                                                         "bfactor? the file has"}}) {
        try {
            prepared(options({"--color-by", by}), {m});
            ADD_FAILURE() << by << " drew";
        } catch (const vr::RunError& e) {
            EXPECT_EQ(e.kind(), vr::ErrorKind::usage);
            EXPECT_EQ(std::string(e.what()).rfind(said, 0), 0u) << e.what();
        }
    }
}

TEST(AtomLooks, ChainsGetDistinctColours) {
    const auto f = prepared(options({"--color-by", "chain"}), {row(9, 0.0, 1.0)});
    std::set<std::tuple<double, double, double>> distinct;
    for (const auto& c : f.scene.colors) distinct.insert({c.r, c.g, c.b});
    EXPECT_EQ(distinct.size(), 3u);
    for (int i = 0; i < 6; ++i) expect_color(f.scene.colors[i], f.scene.colors[i + 3]);  // A, B, C again
}

TEST(AtomLooks, SelectionColoursApplyInOrderOverTheElements) {
    vm::Molecule m = row(5, 0.0, 1.0);
    m.atoms[4].number = 8;
    const auto f = prepared(options({"--color", "index 1-3=red", "--color", "index 3=#0000ff"}), {m});
    expect_color(f.scene.colors[0], {1, 0, 0});
    expect_color(f.scene.colors[2], {0, 0, 1});
    // the others exactly as element colours, as a picture without --color has them
    expect_color(f.scene.colors[3], vr::element_color(6));
    expect_color(f.scene.colors[4], vr::element_color(8));
    // by element alone the scene keeps no colours of its own
    EXPECT_TRUE(prepared(options({}), {m}).scene.colors.empty());
}

TEST(AtomLooks, OnlyHideAndHighlightFollowTheFilesAtoms) {
    vm::Molecule m = row(6, 0.0, 5.0);
    m.bonds = {{0, 1}, {1, 2}, {2, 3}, {4, 5}};
    // index counts the file's atoms even where others are left out
    const auto f = prepared(options({"--hide", "index 2", "--only", "not index 6", "--highlight", "index 3",
                                     "--color-by", "bfactor", "--opacity", "0.4"}),
                            {m});
    EXPECT_EQ(f.atoms, 4u);
    EXPECT_EQ(f.bonds, 1u);  // 3-4 only
    ASSERT_EQ(f.scene.set_back.size(), 4u);
    EXPECT_EQ(f.scene.set_back, (std::vector<uint8_t>{1, 0, 1, 1}));
    EXPECT_EQ(f.scene.opacity, 0.4);
    expect_color(f.scene.colors[1], vr::colormap_at(vr::Colormap::viridis, 0.5));  // 2.0 of 0..4 shown
    // the framing fits the atoms drawn: more zoom on the two of --only
    const auto two = prepared(options({"--only", "index 1-2", "--ortho"}), {m});
    const auto all = prepared(options({"--ortho"}), {m});
    EXPECT_LT(two.view.pixel, all.view.pixel);
    EXPECT_EQ(prepared(options({"--highlight", "index 1"}), {m}).scene.fade, vr::kDefaultFade);
}

// Files as the readers fill their fields: a PDB file's B-factors,
// occupancies and chains, an extended-XYZ column by its name.
using AtomLooksOfFiles = vexil_render_test::Folder;

TEST_F(AtomLooksOfFiles, ColoursComeFromTheReadersFields) {
    const std::string pdb = VEXIL_MOLECULE_DATA "/tiny_protein.pdb";  // B-factors 0..100, atom 27 at occupancy 0.5
    const vexil::Color low = vr::colormap_at(vr::Colormap::viridis, 0.0), high = vr::colormap_at(vr::Colormap::viridis, 1.0);
    auto frame = [&](const std::vector<std::string>& words, const std::string& input) {
        const vr::Settings o = options(words, input);
        return prepared(o, {vr::read_input_frame(o)});
    };
    const auto b = frame({"--color-by", "bfactor"}, pdb);
    ASSERT_EQ(b.scene.colors.size(), 27u);
    expect_color(b.scene.colors.front(), low);
    expect_color(b.scene.colors.back(), high);
    const auto occupancy = frame({"--color-by", "occupancy"}, pdb);
    expect_color(occupancy.scene.colors.front(), high);
    expect_color(occupancy.scene.colors.back(), low);
    const auto chains = frame({"--color-by", "chain"}, pdb);
    std::set<std::tuple<double, double, double>> distinct;
    for (const auto& c : chains.scene.colors) distinct.insert({c.r, c.g, c.b});
    EXPECT_EQ(distinct.size(), 3u);  // A, B, W
    vexil_render_test::spit(path("q.xyz"), "3\nProperties=species:S:1:pos:R:3:initial_charges:R:1\n"
                        "O 0 0 0 -0.8\nH 0.96 0 0 0.4\nH -0.24 0.93 0 0.4\n");
    const auto q = frame({"--color-by", "initial_charges", "--colormap", "coolwarm", "--color-range", "-0.8,0.8"},
                         path("q.xyz"));
    expect_color(q.scene.colors[0], vr::colormap_at(vr::Colormap::coolwarm, 0.0));
    expect_color(q.scene.colors[1], vr::colormap_at(vr::Colormap::coolwarm, (0.4 + 0.8) / 1.6));
    EXPECT_EQ(q.note, "");
}

TEST(AtomLooks, BadValuesAreUsageErrors) {
    const std::vector<std::vector<std::string>> cases = {
        {"--color-by", ""},
        {"--colormap", "jet"},
        {"--colormap", "tab10", "--color-by", "bfactor"},
        {"--color-range", "5,5"},
        {"--color-range", "7,3"},
        {"--color-range", "1"},
        {"--color-range", "a,b"},
        {"--color-range", "nan,1"},
        {"--color-range", "1,2,3"},
        {"--color", "chain A"},
        {"--color", "=red"},
        {"--color", "foo=red"},
        {"--color", "chain A=plaid"},
        {"--highlight", ""},
        {"--highlight", "chain"},
        {"--highlight", "index 1", "--fade", "1.5"},
        {"--highlight", "index 1", "--opacity", "-0.1"},
        {"--highlight", "index 1", "--opacity", "nan"},
        {"--highlight", "index 1", "--fade", "0.5", "--opacity", "0.5"},
        {"--fade", "0.5"},
        {"--opacity", "0.5"},
        {"--only", "("},
        {"--hide", "index 0"},
        {"--hide", "within x of all"},
    };
    for (const auto& words : cases) {
        std::string text;
        for (const auto& w : words) text += w + " ";
        SCOPED_TRACE(text);
        const vr::Parsed p = parse(words);
        EXPECT_FALSE(p.settings);
        EXPECT_EQ(p.status, 2);
    }
    // A selection's error points at its word.
    EXPECT_NE(parse({"--only", "chain A or bogus"}).message.find("  chain A or bogus\n             ^^^^^"),
              std::string::npos);
}

}  // namespace
