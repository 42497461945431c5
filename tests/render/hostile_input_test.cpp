// Input a hostile user would give `vexil render`, `vexil import` and
// vexil-import: each row is a command, the files it reads, the status and
// the words expected, a bound on the child's peak memory where that is the
// point, and no temporary file left behind.  The child runs in a folder of
// its own with a deadline; a row may run it as an ordinary user (nobody) or
// under a limit on processes.  Add a row to test another case.
#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <thread>

#include "process.h"

namespace vexil_render_test {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;  // the sanitizers reserve address space of their own
#else
constexpr bool kSanitized = false;
#endif

struct File {
    std::string name{}, text{};
    mode_t mode = 0644;
};

struct Row {
    std::string name{};  // letters, digits and _: the test's name
    std::vector<File> files{};
    std::vector<std::string> args{};  // after the program
    std::string program = VEXIL_BINARY;
    std::vector<int> status{};         // any of these
    std::vector<std::string> said{};   // each on standard error
    std::vector<std::string> not_said{};  // none of these on standard error
    std::string out_starts{};          // standard output starts so
    size_t most_said = 0;              // bytes on standard error at most (0: any)
    long peak_mb = 0;                  // the child's peak resident memory below this (0: not measured)
    bool as_nobody = false;            // the child runs as the ordinary user nobody
    long processes = 0;                // RLIMIT_NPROC of the child (0: none)
    bool closed_out = false;           // the child starts with standard output closed
    int deadline_s = 60;
    std::function<void(const std::string& folder)> after{};  // more checks of what was written
};

std::ostream& operator<<(std::ostream& o, const Row& r) { return o << r.name; }

// --- The files of the rows ---------------------------------------------------

const std::string kWater = "3\nwater\nO 0 0 0.1173\nH 0 0.7572 -0.4692\nH 0 -0.7572 -0.4692\n";

std::string pdb_atom(int serial, double x) {
    char line[96];
    std::snprintf(line, sizeof line, "ATOM  %5d  C   MOL A   1    %8.3f   0.000   0.000  1.00  0.00           C\n",
                  serial, x);
    return line;
}

// A CONECT record after the first atom naming the second, before it is read;
// then 400 more atoms (29 KB) and a CONECT among the last.
std::string conect_before_atoms() {
    std::string s = pdb_atom(1, 0.0) + "CONECT    1    2\n";
    for (int i = 2; i <= 400; ++i) s += pdb_atom(i, 1.5 * (i % 40));
    return s + "CONECT  400  399\n";
}

// 12 000 caesium atoms in a 10 Å cube, on a fixed pseudo-random sequence.
std::string dense_caesium() {
    std::ostringstream s;
    s << "12000\ndense caesium\n";
    uint64_t state = 12345;
    auto next = [&] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(state >> 11) / 9007199254740992.0 * 10.0;
    };
    for (int i = 0; i < 12000; ++i) {
        const double x = next(), y = next(), z = next();
        s << "Cs " << x << ' ' << y << ' ' << z << '\n';
    }
    return s.str();
}

const std::string kBom = "\xEF\xBB\xBF";
const std::string kPdb =
    "ATOM      1  C   MOL A   1       0.000   0.000   0.000  1.00  0.00           C\n"
    "ATOM      2  O   MOL A   1       1.200   0.000   0.000  1.00  0.00           O\n";
const std::string kSdf =
    "co\n  test\n\n  2  1  0  0  0  0  0  0  0  0999 V2000\n"
    "    0.0000    0.0000    0.0000 C   0  0\n    1.2000    0.0000    0.0000 O   0  0\n  1  2  2  0\nM  END\n$$$$\n";
const std::string kCoo = "6 0 0 0\n8 1.2 0 0\n";

// The mode bits of a file the row wrote, as the row expects them.
std::function<void(const std::string&)> mode_is(const std::string& name, mode_t mode) {
    return [name, mode](const std::string& folder) {
        struct stat st {};
        ASSERT_EQ(stat((folder + "/" + name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode) << std::oct << (st.st_mode & 07777);
        EXPECT_NE(slurp(folder + "/" + name), "old") << "not replaced";
    };
}

// --- The table ---------------------------------------------------------------

// `vexil render ARGS` on a small picture, quietly.
std::vector<std::string> render(std::vector<std::string> args) {
    args.insert(args.begin(), "render");
    args.insert(args.end(), {"--size", "40x30", "-q"});
    return args;
}

void add_crash_rows(std::vector<Row>& t) {
    // 1. A CONECT record naming an atom not yet read: ignored or resolved
    // later, never a write past the table.
    t.push_back({.name = "r01_conect_before_atoms_render", .files = {{"c.pdb", conect_before_atoms()}},
                 .args = {"render", "c.pdb", "-o", "c.png", "--size", "40x30"}, .status = {0},
                 .said = {"400 atoms"}});
    t.push_back({.name = "r01_conect_before_atoms_import", .files = {{"c.pdb", conect_before_atoms()}},
                 .args = {"import", "c.pdb", "-o", "c.coo"}, .status = {0}});
    t.push_back({.name = "r01_conect_before_atoms_vexil_import", .files = {{"c.pdb", conect_before_atoms()}},
                 .args = {"c.pdb", "-o", "c.coo"}, .program = VEXIL_IMPORT_BINARY, .status = {0}});

    // 2. Geometry beyond the tree's arithmetic: refused by name (the file's
    // line, the option), while the importer still writes it exactly.
    const std::string far = "3\n\nC 0 0 0\nC 1.5 0 0\nC 3.4e38 0 0\n";
    t.push_back({.name = "r02_coordinate_3e38", .files = {{"far.xyz", far}},
                 .args = render({"far.xyz", "-o", "far.png"}), .status = {1}, .said = {"far.xyz: atom 3: x coordinate", "beyond"}});
    t.push_back({.name = "r02_atom_scale_1e50", .files = {{"w.xyz", kWater}},
                 .args = render({"w.xyz", "-o", "w.png", "--atom-scale", "1e50"}), .status = {1, 2},
                 .said = {"--atom-scale"}});
    t.push_back({.name = "r02_bond_radius_1e100", .files = {{"w.xyz", kWater}},
                 .args = render({"w.xyz", "-o", "w.png", "--bond-radius", "1e100"}), .status = {1, 2},
                 .said = {"--bond-radius"}});
    t.push_back({.name = "r02_import_writes_1e64", .files = {{"e.xyz", "2\n\nC 1e64 0 0\nC 0 0 0\n"}},
                 .args = {"import", "e.xyz"}, .status = {0},
                 .out_starts = "6 10000000000000000213204190094543968723012578712679649467743338496 0 0\n"});
}

void add_memory_rows(std::vector<Row>& t) {
    // 3. A count the file does not hold decides no allocation: the memory
    // of a frame follows the bytes read.
    for (const char* count : {"100000000", "1000000000000000", "2000000000000000000"})
        t.push_back({.name = std::string("r03_xyz_claims_") + count + "_atoms",
                     .files = {{"claim.xyz", std::string(count) + "\n\nC 0 0 0\n"}},
                     .args = render({"claim.xyz", "-o", "claim.png"}), .status = {1},
                     .said = {"claims " + std::string(count) + " atoms"},
                     .peak_mb = std::string(count) == "100000000" ? 200 : 0});

    // 4. Threads that cannot be made: fewer threads, a note, the picture.
    t.push_back({.name = "r04_threads_beyond_the_process_limit", .files = {{"w.xyz", kWater}},
                 .args = {"render", "w.xyz", "-o", "w.png", "--size", "40x30", "--threads", "100000"},
                 .status = {0}, .said = {"thread"}, .as_nobody = true, .processes = 64});

    // 5 (signals), 7 and 8 (faults of time, counted elsewhere) and 9 (bytes
    // per bond) have tests of their own.

    // 6. Distance bonds bounded: at most 16 neighbours an atom, with a note.
    t.push_back({.name = "r06_dense_caesium", .files = {{"cs.xyz", dense_caesium()}},
                 .args = {"render", "cs.xyz", "-o", "cs.png", "--size", "40x30", "--aa", "1"}, .status = {0},
                 .said = {"left unbonded", "at most its 16 nearest"}, .peak_mb = 500, .deadline_s = 120});

    // Periodic cells: a POSCAR's claim decides no allocation either; a cell
    // far thinner than the bonds, or beyond the renderer's reach, is refused
    // before any search.
    t.push_back({.name = "r13_poscar_claims_10e15_atoms",
                 .files = {{"POSCAR", "x\n1\n5 0 0\n0 5 0\n0 0 5\nC\n1000000000000000\nDirect\n0 0 0\n"}},
                 .args = render({"POSCAR", "-o", "p.png"}), .status = {1}, .said = {"POSCAR:10: file ends before"},
                 .peak_mb = 200});
    t.push_back({.name = "r13_thin_cell_long_bonds",
                 .files = {{"t.xyz", "1\nLattice=\"0.2 0 0 0 0.2 0 0 0 0.2\"\nC 0 0 0\n"}},
                 .args = render({"t.xyz", "-o", "t.png", "--bond-tolerance", "500"}), .status = {1},
                 .said = {"images of each atom"}, .deadline_s = 20});
    t.push_back({.name = "r13_cell_beyond_reach",
                 .files = {{"b.xyz", "1\nLattice=\"1e50 0 0 0 5 0 0 0 5\"\nC 0 0 0\n"}},
                 .args = render({"b.xyz", "-o", "b.png"}), .status = {1}, .said = {"beyond"}});
    t.push_back({.name = "r13_supercell_beyond_reach",
                 .files = {{"s.xyz", "1\nLattice=\"1e28 0 0 0 5 0 0 0 5\"\nC 0 0 0\n"}},
                 .args = render({"s.xyz", "-o", "s.png", "--supercell", "1000,1,1"}), .status = {1},
                 .said = {"beyond"}});
}

void add_option_rows(std::vector<Row>& t) {
    // 10. Numeric options refuse NaN and the infinities: usage errors.
    for (const char* option : {"--zoom", "--fov", "--atom-scale", "--bond-radius", "--bond-tolerance", "--fog",
                               "--ao-distance", "--light-size", "--width-cm"})
        for (const char* value : {"nan", "inf", "-inf"}) {
            std::string name = std::string("r10_") + (option + 2) + "_" + (value[0] == '-' ? "minus_inf" : value);
            for (char& c : name)
                if (c == '-') c = '_';
            t.push_back({.name = name, .files = {{"w.xyz", kWater}},
                         .args = render({"w.xyz", "-o", "w.png", "--dpi", "300", option, value}), .status = {2},
                         .said = {std::string("vexil: ") + option + ":"}});
        }
    t.push_back({.name = "r10_aa_nan", .files = {{"w.xyz", kWater}},
                 .args = render({"w.xyz", "-o", "w.png", "--aa", "nan"}), .status = {2}, .said = {"vexil: --aa:"}});

    // 11. setuid and setgid kept when an ordinary user replaces a file of
    // their own.
    t.push_back({.name = "r11_setuid_kept_render", .files = {{"w.xyz", kWater}, {"s.png", "old", 04755}},
                 .args = render({"w.xyz", "-o", "s.png"}), .status = {0}, .as_nobody = true,
                 .after = mode_is("s.png", 04755)});
    t.push_back({.name = "r11_setgid_kept_render", .files = {{"w.xyz", kWater}, {"s.png", "old", 02775}},
                 .args = render({"w.xyz", "-o", "s.png"}), .status = {0}, .as_nobody = true,
                 .after = mode_is("s.png", 02775)});
    t.push_back({.name = "r11_setuid_setgid_kept_vexil_import",
                 .files = {{"w.xyz", kWater}, {"w.coo", "old", 06755}}, .args = {"w.xyz", "-o", "w.coo"},
                 .program = VEXIL_IMPORT_BINARY, .status = {0}, .as_nobody = true,
                 .after = mode_is("w.coo", 06755)});
}

void add_message_rows(std::vector<Row>& t) {
    // 12. Messages.
    t.push_back({.name = "r12_long_line_cut", .files = {{"long.xyz", "2\n\nC 0 0 0\nC 0 0 " + std::string(1 << 20, 'x') + "\n"}},
                 .args = render({"long.xyz", "-o", "l.png"}), .status = {1}, .said = {"long.xyz:4:"},
                 .most_said = 600});
    t.push_back({.name = "r12_frame_beyond_the_bound", .files = {{"w.xyz", kWater}},
                 .args = render({"w.xyz", "-o", "w.png", "--frame", "9223372036854775807"}), .status = {2},
                 .said = {"--frame", "10^18"}, .not_said = {"0 frames"}});
    t.push_back({.name = "r12_frames_beyond_the_bound", .files = {{"w.xyz", kWater}},
                 .args = render({"w.xyz", "-o", "w%d.png", "--frames", "0:9223372036854775807"}), .status = {2},
                 .said = {"--frames", "10^18"}});
    t.push_back({.name = "r12_range_printed_readably", .files = {{"w.xyz", kWater}},
                 .args = render({"w.xyz", "-o", "w.png", "--atom-scale", "0"}), .status = {2},
                 .said = {"--atom-scale", "above 0"}, .most_said = 200});
    t.push_back({.name = "r12_tiny_zoom_gets_its_bound", .files = {{"w.xyz", kWater}},
                 .args = render({"w.xyz", "-o", "w.png", "--zoom", "1e-308"}), .status = {2},
                 .said = {"--zoom", "0.000001", "1000000"}, .most_said = 200});
    t.push_back({.name = "r12_smallest_zoom_draws", .files = {{"w.xyz", kWater}},
                 .args = render({"w.xyz", "-o", "w.png", "--zoom", "0.000001"}), .status = {0}});
    const std::pair<const char*, std::string> boms[] = {
        {"xyz", kWater}, {"coo", kCoo}, {"pdb", kPdb}, {"sdf", kSdf}};
    for (const auto& [format, text] : boms)
        t.push_back({.name = std::string("r12_bom_accepted_") + format,
                     .files = {{std::string("b.") + format, kBom + text}},
                     .args = render({std::string("b.") + format, "-o", "b.png"}), .status = {0}});
    t.push_back({.name = "r12_libpng_says_nothing", .files = {{"w.xyz", kWater}},
                 // Large enough that a band does not fit the stream's buffer.
                 .args = {"render", "w.xyz", "-o", "/dev/full", "--output-format", "png", "--size", "400x300"},
                 .status = {1},
                 .said = {"cannot write /dev/full"}, .not_said = {"libpng"}});
    for (const char* format : {"png", "tga", "ppm"})
        t.push_back({.name = std::string("r12_output_format_") + format + "_to_a_device", .files = {{"w.xyz", kWater}},
                     .args = render({"w.xyz", "-o", "/dev/null", "--output-format", format}), .status = {0}});
    t.push_back({.name = "r12_device_without_a_format", .files = {{"w.xyz", kWater}},
                 .args = render({"w.xyz", "-o", "/dev/null"}), .status = {2}, .said = {"--output-format"}});
    t.push_back({.name = "r12_standard_output_is_png", .files = {{"w.xyz", kWater}},
                 .args = render({"w.xyz", "-o", "-"}), .status = {0}, .out_starts = "\x89PNG"});
    t.push_back({.name = "r12_standard_output_in_another_format", .files = {{"w.xyz", kWater}},
                 .args = render({"w.xyz", "-o", "-", "--output-format", "ppm"}), .status = {0}, .out_starts = "P6"});

}

// A MOL2 file of two molecules, the second's bonds before its atoms (line
// 12), for each way of reading the later frames.
const std::string kMol2BondsFirst =
    "@<TRIPOS>MOLECULE\na\n3 0\n@<TRIPOS>ATOM\n1 C1 0 0 0 C.3\n2 C2 1.5 0 0 C.3\n3 C3 3 0 0 C.3\n"
    "@<TRIPOS>MOLECULE\nb\n1 1\n@<TRIPOS>BOND\n1 1 3 1\n@<TRIPOS>ATOM\n1 C1 0 0 0 C.3\n";

void add_second_round_rows(std::vector<Row>& t) {
    // A bond of a later MOL2 molecule resolved against the molecule before.
    t.push_back({.name = "s01_mol2_bonds_before_atoms_all_frames", .files = {{"m.mol2", kMol2BondsFirst}},
                 .args = render({"m.mol2", "-o", "m%d.png", "--frames", "all"}), .status = {1},
                 .said = {"m.mol2:12: a bond before the @<TRIPOS>ATOM section in frame 1"}});
    t.push_back({.name = "s01_mol2_bonds_before_atoms_frame_1", .files = {{"m.mol2", kMol2BondsFirst}},
                 .args = render({"m.mol2", "-o", "m.png", "--frame", "1"}), .status = {1},
                 .said = {"m.mol2:12:"}});

    // Selections nested 30 000 deep: a usage error with the place, and a
    // message of a few lines, for every option that takes one.
    const std::string parens = std::string(30000, '(') + "all" + std::string(30000, ')');
    std::string nots;
    for (int i = 0; i < 30000; ++i) nots += "not ";
    nots += "water";
    const std::pair<const char*, std::string> deep[] = {
        {"only", parens}, {"hide", nots}, {"highlight", parens}, {"color", parens + "=red"},
        {"label", parens + "=element"}};
    for (const auto& [option, text] : deep)
        t.push_back({.name = std::string("s02_selection_30000_deep_") + option, .files = {{"w.xyz", kWater}},
                     .args = render({"w.xyz", "-o", "w.png", std::string("--") + option, text}), .status = {2},
                     .said = {std::string("--") + option + ": the selection nests deeper than 1000 levels", "^"},
                     .most_said = 600});

    // A colour bar over a range a unit in the last place wide: a few ticks,
    // at once.
    const std::string ulp = "2\nProperties=species:S:1:pos:R:3:q:R:1\nC 0 0 0 1\nO 1.2 0 0 1.0000000000000002\n";
    t.push_back({.name = "s03_colorbar_over_one_ulp", .files = {{"q.xyz", ulp}},
                 .args = {"render", "q.xyz", "-o", "q.png", "--size", "400x300", "--color-by", "q", "--colorbar"},
                 .status = {0}, .peak_mb = 300, .deadline_s = 20});
    t.push_back({.name = "s03_colorbar_range_over_one_ulp", .files = {{"w.xyz", kWater}},
                 .args = {"render", "w.xyz", "-o", "w.png", "--size", "400x300", "--color-by", "index", "--colorbar",
                          "--color-range", "1,1.0000000000000002"},
                 .status = {0}, .peak_mb = 300, .deadline_s = 20});

    // A picture for standard output when it is closed goes nowhere: a
    // failure, not a success.
    t.push_back({.name = "s14_standard_output_closed", .files = {{"w.xyz", kWater}},
                 .args = render({"w.xyz", "-o", "-"}), .status = {1},
                 .said = {"cannot write -: standard output is closed"}, .closed_out = true});
    t.push_back({.name = "s14_standard_output_open", .files = {{"w.xyz", kWater}},
                 .args = render({"w.xyz", "-o", "-"}), .status = {0}});

    // One endless line: NUL bytes, gzip-compressed or from a device, in a
    // line-based format and in one read whole; read a megabyte past, no
    // further.
    const struct {
        const char* name;
        const char* make;
        const char* input;
        const char* said;
    } endless[] = {
        {"gzip_nul_xyz", "head -c 67108864 /dev/zero | gzip -1 > z.xyz.gz && ", "z.xyz.gz",
         "z.xyz.gz:1: line 1 is longer than 1048576 bytes"},
        {"gzip_nul_mmcif", "head -c 67108864 /dev/zero | gzip -1 > z.cif.gz && ", "z.cif.gz",
         "z.cif.gz:1: line 1 is longer than 1048576 bytes"},
        {"gzip_endless_pdb", "(echo 'ATOM      1  C   MOL A   1       0.000   0.000   0.000  1.00  0.00           C';"
                             " head -c 67108864 /dev/zero | tr '\\0' x) | gzip -1 > x.pdb.gz && ", "x.pdb.gz",
         "x.pdb.gz:2: line 2 is longer than 1048576 bytes"},
        {"dev_zero_mol2", "", "/dev/zero --format mol2", "/dev/zero:1: line 1 is longer than 1048576 bytes"},
        {"dev_zero_xyz", "", "/dev/zero --format xyz", "/dev/zero:1: line 1 is longer than 1048576 bytes"},
    };
    for (const auto& e : endless)
        t.push_back({.name = std::string("s05_endless_line_") + e.name,
                     .args = {"-c", std::string(e.make) + "exec " + VEXIL_BINARY + " render " + e.input +
                                        " -o z.png --size 40x30 -q"},
                     .program = "/bin/sh", .status = {1}, .said = {e.said}, .peak_mb = 60, .deadline_s = 30});

    // Label text is set at most 1024 samples to the em: the largest size
    // allowed costs tens of megabytes, a larger one is a usage error.
    t.push_back({.name = "s06_label_size_1000", .files = {{"w.xyz", kWater}},
                 .args = render({"w.xyz", "-o", "w.png", "--label", "all=element", "--label-size", "1000"}),
                 .status = {2}, .said = {"--label-size 1000 at 96 dpi with --aa 3 is more than 1024 samples to the em"},
                 .peak_mb = 100});
    t.push_back({.name = "s06_label_size_at_the_bound", .files = {{"w.xyz", kWater}},
                 .args = {"render", "w.xyz", "-o", "w.png", "--size", "400x300", "--label", "all=element",
                          "--label-size", "250", "-q"},
                 .status = {0}, .peak_mb = 300, .deadline_s = 30});

    // The widest outline at the most samples: its cost per sample grows with
    // the width, not its square (30 s before, a few now; the deadline is a
    // guard, the figures are the benchmark's).
    t.push_back({.name = "s08_widest_outline_most_samples", .files = {{"w.xyz", kWater}},
                 .args = {"render", "w.xyz", "-o", "w.png", "--size", "400x300", "--outline", "64", "--aa", "16", "-q"},
                 .status = {0}, .peak_mb = 2000, .deadline_s = 60});

    // A font that is no regular file of a font's size: a clear error at
    // once, with the file's name and the package of the default font.
    const struct {
        const char* name;
        const char* make;  // in the row's folder, before vexil runs
        const char* font;
        const char* said;
    } fonts[] = {
        {"device", "", "/dev/zero", "/dev/zero is a device, not a font file"},
        {"fifo", "mkfifo f.ttf && ", "f.ttf", "f.ttf is a pipe, not a font file"},
        {"directory", "mkdir d.ttf && ", "d.ttf", "d.ttf is a directory, not a font file"},
        {"too_large", "truncate -s 100M big.ttf && ", "big.ttf", "more than the 64 MiB a font file may be"},
        {"missing", "", "no.ttf", "cannot read the font no.ttf: No such file"},
    };
    for (const auto& f : fonts)
        t.push_back({.name = std::string("s07_font_") + f.name, .files = {{"w.xyz", kWater}},
                     .args = {"-c", std::string(f.make) + "exec " + VEXIL_BINARY +
                                        " render w.xyz -o w.png --size 400x300 -q --label all=element --font " + f.font},
                     .program = "/bin/sh", .status = {1}, .said = {f.said, "fonts-dejavu-core"}, .peak_mb = 200,
                     .deadline_s = 20});

    // Control bytes from a file or a value reach the terminal escaped.
    t.push_back({.name = "s17_control_bytes_in_a_file", .files = {{"c.xyz", "1\nc\n\x1b]0;owned\x07\x1b[2J 0 0 0\n"}},
                 .args = render({"c.xyz", "-o", "c.png"}), .status = {1},
                 .said = {"unknown element '\\x1b]0;owned\\x07\\x1b[2J'"}, .not_said = {"\x1b", "\x07"}});
    t.push_back({.name = "s17_control_bytes_in_a_file_name", .files = {{"\x1b[2J.xyz", "1\nc\nQq 0 0 0\n"}},
                 .args = render({"\x1b[2J.xyz", "-o", "c.png"}), .status = {1},
                 .said = {"\\x1b[2J.xyz:3: unknown element"}, .not_said = {"\x1b"}});
    t.push_back({.name = "s17_control_bytes_in_a_value", .files = {{"w.xyz", kWater}},
                 .args = render({"w.xyz", "-o", "w.png", "--zoom", "\x1b[2J"}), .status = {2},
                 .said = {"\\x1b[2J"}, .not_said = {"\x1b"}});
    t.push_back({.name = "s17_control_bytes_in_a_word_list", .files = {{"w.xyz", kWater}},
                 .args = render({"w.xyz", "-o", "w.png", "--style", "\x1b[2J", "--\x1b]0;x\x07"}), .status = {2},
                 .not_said = {"\x1b", "\x07"}});
    t.push_back({.name = "s17_control_bytes_in_a_selection", .files = {{"w.xyz", kWater}},
                 .args = render({"w.xyz", "-o", "w.png", "--only", "name \x1b[2J and"}), .status = {2},
                 .said = {"\\x1b[2J"}, .not_said = {"\x1b"}});

    // A label of a property the file lacks: a usage error with what it may
    // have meant.
    t.push_back({.name = "s18_label_of_no_property", .files = {{"w.xyz", kWater}},
                 .args = render({"w.xyz", "-o", "w.png", "--label", "all=nonsense"}), .status = {2},
                 .said = {"no per-atom 'nonsense' in the file (it has none); for the text itself, write all=\"nonsense\""}});
    t.push_back({.name = "s18_label_of_a_mistyped_word", .files = {{"w.xyz", kWater}},
                 .args = render({"w.xyz", "-o", "w.png", "--label", "all=elemnt"}), .status = {2},
                 .said = {"did you mean element?"}});

    // Smaller ones of the command's options.
    t.push_back({.name = "s18_output_empty", .files = {{"w.xyz", kWater}}, .args = render({"w.xyz", "-o", ""}),
                 .status = {2}, .said = {"-o: an empty name"},
                 .after = [](const std::string& folder) { EXPECT_FALSE(std::filesystem::exists(folder + "/w.png")); }});
    const auto input_kept = [](const std::string& folder) { EXPECT_EQ(slurp(folder + "/w.xyz"), kWater); };
    for (const char* output : {"w.xyz", "./w.xyz", "link.xyz"})
        t.push_back({.name = std::string("s18_output_is_the_input_") + (output[0] == '.' ? "dot" : output[0] == 'l' ? "link" : "same"),
                     .files = {{"w.xyz", kWater}},
                     .args = {"-c", std::string("ln -s w.xyz link.xyz && exec ") + VEXIL_BINARY +
                                              " render w.xyz --size 40x30 -q --output-format png -o " + output},
                     .program = "/bin/sh", .status = {2}, .said = {"is the molecule file being read"},
                     .after = input_kept});
    t.push_back({.name = "s18_output_is_the_input_in_a_trajectory", .files = {{"t1.xyz", kWater + kWater}},
                 .args = render({"t1.xyz", "-o", "t%d.xyz", "--frames", "all", "--output-format", "png"}),
                 .status = {2}, .said = {"-o t1.xyz is the molecule file being read"},
                 .after = [](const std::string& folder) {
                     EXPECT_EQ(slurp(folder + "/t1.xyz"), kWater + kWater);
                     EXPECT_FALSE(std::filesystem::exists(folder + "/t0.xyz"));
                 }});
}

// A crystal CIF of one sodium and one chloride site, with `symmetry` (a
// space group item or an operation loop) and the chloride's x.
std::string crystal(const std::string& symmetry, const std::string& cl_x = "0.5") {
    return "data_salt\n_cell_length_a 5.64\n_cell_length_b 5.64\n_cell_length_c 5.64\n"
           "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n" +
           symmetry +
           "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
           "_atom_site_fract_z\nNa1 Na 0 0 0\nCl1 Cl " + cl_x + " 0.5 0.5\n";
}

std::string operations(std::initializer_list<const char*> ops) {
    std::string s = "loop_\n_space_group_symop_operation_xyz\n";
    for (const char* op : ops) s += std::string("'") + op + "'\n";
    return s;
}

void add_cell_rows(std::vector<Row>& t) {
    // Cells and their symmetry: each wrong one an error naming its line,
    // checked before any arithmetic it could overflow.
    const struct {
        const char* name;
        std::string cif;
        const char* said;
    } cifs[] = {
        {"operations_a_group", crystal(operations({"x,y,z", "-x,-y,-z"})), ""},
        {"operations_no_group", crystal(operations({"x,y,z", "-x,y,z+1/3"})),
         "s.cif:8: the symmetry operations form no group: x,y,z+2/3 is not among them"},
        {"operation_beyond_24", crystal(operations({"x,y,z", "x+99999999999,y,z"})),
         "s.cif:8: symmetry operation 'x+99999999999,y,z': the number 99999999999 is beyond the 24"},
        {"operation_denominator_beyond_24", crystal(operations({"x,y,z", "x+1/4294967296,y,z"})),
         "the number 4294967296 is beyond the 24"},
        {"space_group_number_past_an_int", crystal("_space_group_IT_number 99999999999999999999\n"),
         "s.cif:8: unknown space group '99999999999999999999'"},
        {"fraction_1e300", crystal("", "1e300"), "site 'Cl1': a fractional coordinate beyond"},
    };
    for (const auto& c : cifs)
        t.push_back({.name = std::string("s15_cif_") + c.name, .files = {{"s.cif", c.cif}},
                     .args = render({"s.cif", "-o", "s.png"}), .status = {*c.said ? 1 : 0},
                     .said = {c.said}});
    const std::string poscar_cell = "5 0 0\n0 5 0\n0 0 5\n";
    const struct {
        const char* name;
        std::string text;
        const char* said;
    } poscars[] = {
        {"scale_minus_1e300", "x\n-1e-300\n" + poscar_cell + "Na\n1\nDirect\n0 0 0\n",
         "POSCAR:5: the cell's a vector is"},
        {"three_names_two_counts", "x\n1\n" + poscar_cell + "Na Cl K\n1 1\nDirect\n0 0 0\n0.5 0.5 0.5\n",
         "POSCAR:6: 3 element names but 2 counts"},
        {"counts_that_overflow", "x\n1\n" + poscar_cell + "Na Cl\n9000000000000000000 9000000000000000000\nDirect\n",
         "POSCAR:7: the counts add up to more than 10^18 atoms"},
    };
    for (const auto& c : poscars)
        t.push_back({.name = std::string("s10_poscar_") + c.name, .files = {{"POSCAR", c.text}},
                     .args = render({"POSCAR", "-o", "p.png"}), .status = {1}, .said = {c.said}});
    t.push_back({.name = "s10_cell_1e_minus_100", .files = {{"t.xyz", "2\nLattice=\"1e-100 0 0 0 1e-100 0 0 0 1e-100\"\nC 0 0 0\nC 0 0 0\n"}},
                 .args = render({"t.xyz", "-o", "t.png"}), .status = {1}, .said = {"a vector is 1e-100 A long"}});
}

// A GRO water of four sites, the fourth named `site`.
std::string gro_water(const char* site) {
    char line[64];
    std::snprintf(line, sizeof line, "    1SOL  %5s    4   0.010   0.000   0.000\n", site);
    return std::string("water\n    4\n") + "    1SOL     OW    1   0.000   0.000   0.000\n" +
           "    1SOL    HW1    2   0.096   0.000   0.000\n" + "    1SOL    HW2    3  -0.024   0.093   0.000\n" + line +
           "   1.00000   1.00000   1.00000\n";
}

void add_reader_rows(std::vector<Row>& t) {
    // After the last gzip member: zeros (padding) or nothing; other bytes
    // are a damaged member, whose frames would be lost without a word.
    const std::string two_frames = "printf '1\\na\\nC 0 0 0\\n' | gzip > w.xyz.gz && printf '1\\nb\\nO 0 0 0\\n' | gzip > 2.gz && ";
    const struct {
        const char* name;
        std::string make;
        int status;
        const char* said;
    } tails[] = {
        {"second_member", two_frames + "cat 2.gz >> w.xyz.gz && ", 0, "2 of 2 frames"},
        {"zeros", two_frames + "head -c 3000 /dev/zero >> w.xyz.gz && ", 0, "1 of 1 frames"},
        {"damaged_second_member", two_frames + "tail -c +3 2.gz >> w.xyz.gz && ", 1,
         "w.xyz.gz: bytes after the gzip data that are neither zeros nor another gzip member"},
        {"zeros_then_bytes", two_frames + "head -c 3000 /dev/zero >> w.xyz.gz && printf x >> w.xyz.gz && ", 1,
         "neither zeros nor another gzip member"},
    };
    for (const auto& c : tails)
        t.push_back({.name = std::string("s11_gzip_then_") + c.name,
                     .args = {"-c", c.make + "exec " + VEXIL_BINARY +
                                        " render w.xyz.gz -o 'w%d.png' --frames all --size 40x30"},
                     .program = "/bin/sh", .status = {c.status}, .said = {c.said}});

    // Smaller ones of the readers: each an error of its line, or the value
    // a file means.
    t.push_back({.name = "s18_extxyz_nan_is_no_value",
                 .files = {{"q.xyz", "2\nProperties=species:S:1:pos:R:3:q:R:1\nC 0 0 0 nan\nO 1.2 0 0 0.5\n"}},
                 .args = render({"q.xyz", "-o", "q.png", "--color-by", "q"}), .status = {0}});
    t.push_back({.name = "s18_extxyz_pbc_of_other_letters",
                 .files = {{"p.xyz", "1\nLattice=\"5 0 0 0 5 0 0 0 5\" pbc=\"X Y Z\"\nC 0 0 0\n"}},
                 .args = render({"p.xyz", "-o", "p.png"}), .status = {1}, .said = {"p.xyz:2: pbc: expected T or F, found 'X'"}});
    t.push_back({.name = "s18_mol_charges_fewer_than_their_count",
                 .files = {{"c.mol", "c\n\n\n  2  0  0  0  0  0  0  0  0  0999 V2000\n"
                                     "    0.0000    0.0000    0.0000 C   0  0\n    1.5000    0.0000    0.0000 O   0  0\n"
                                     "M  CHG  8   1   1\nM  END\n"}},
                 .args = render({"c.mol", "-o", "c.png"}), .status = {1}, .said = {"c.mol:7: M  CHG: expected a count"}});

    // A water's charge site is left out by its name, and said so; any other
    // name is an atom as elsewhere, or an error.
    t.push_back({.name = "s12_gro_water_virtual_site", .files = {{"w.gro", gro_water("MW")}},
                 .args = {"render", "w.gro", "-o", "w.png", "--size", "40x30"}, .status = {0},
                 .said = {"w.gro: 1 virtual site of a four-point water model", "3 atoms"}});
    t.push_back({.name = "s12_gro_water_unknown_name", .files = {{"w.gro", gro_water("QQ")}},
                 .args = render({"w.gro", "-o", "w.png"}), .status = {1},
                 .said = {"w.gro:6: no element in the atom name 'QQ' of residue 'SOL'"}});
}

std::vector<Row> rows() {
    std::vector<Row> t;
    add_crash_rows(t);
    add_memory_rows(t);
    add_option_rows(t);
    add_message_rows(t);
    add_second_round_rows(t);
    add_cell_rows(t);
    add_reader_rows(t);
    // 13 is the fuzz targets (fuzz/).
    return t;
}

// --- Running a row ---------------------------------------------------------

struct Child {
    int status = -1;  // exit status, or 128 + signal
    bool late = false;
    long peak_kb = 0;
    std::string out, err;
};

// The user the rows run as when they want an ordinary user, or none.
const passwd* ordinary_user() {
    if (geteuid() != 0) return nullptr;
    return getpwnam("nobody");
}

class HostileInput : public Folder, public testing::WithParamInterface<Row> {
  protected:
    Child run_row(const Row& row, const std::string& folder) {
        std::vector<std::string> store{row.program};
        store.insert(store.end(), row.args.begin(), row.args.end());
        std::vector<char*> argv;
        for (auto& s : store) argv.push_back(s.data());
        argv.push_back(nullptr);
        const std::string out = path(".out"), err = path(".err");
        const passwd* user = row.as_nobody ? ordinary_user() : nullptr;
        const pid_t pid = fork();
        if (pid == 0) {
            const int i = open("/dev/null", O_RDONLY);
            const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (i < 0 || o < 0 || e < 0 || chdir(folder.c_str()) != 0) _exit(127);
            dup2(i, 0);
            dup2(o, 1);
            dup2(e, 2);
            if (row.closed_out) close(1);
            // A backstop for the deadline, in processor time.
            const rlimit cpu{static_cast<rlim_t>(row.deadline_s) * 4, static_cast<rlim_t>(row.deadline_s) * 4};
            setrlimit(RLIMIT_CPU, &cpu);
            if (row.peak_mb > 0) {
                // A guard, so that a run over the bound fails rather than
                // taking the machine: address space, far above the bound.
                const rlim_t most = static_cast<rlim_t>(std::max(row.peak_mb * 4, 2000L)) << 20;
                const rlimit as{most, most};
                setrlimit(RLIMIT_AS, &as);
            }
            if (row.processes > 0) {
                const rlimit n{static_cast<rlim_t>(row.processes), static_cast<rlim_t>(row.processes)};
                setrlimit(RLIMIT_NPROC, &n);
            }
            if (user && (setgroups(0, nullptr) != 0 || setgid(user->pw_gid) != 0 || setuid(user->pw_uid) != 0))
                _exit(126);
            execv(argv[0], argv.data());
            _exit(127);
        }
        Child c;
        int status = 0;
        rusage usage{};
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(row.deadline_s);
        while (wait4(pid, &status, WNOHANG, &usage) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                wait4(pid, &status, 0, &usage);
                c.late = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        c.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        c.peak_kb = usage.ru_maxrss;
        c.out = slurp(out);
        c.err = slurp(err);
        std::filesystem::remove(out);
        std::filesystem::remove(err);
        return c;
    }
};

TEST_P(HostileInput, EndsAsItShould) {
    const Row& row = GetParam();
    if (kSanitized && row.peak_mb > 0) GTEST_SKIP() << "a memory bound: not under the sanitizers";
    const passwd* user = ordinary_user();
    if (row.as_nobody && !user) GTEST_SKIP() << "needs root and the user nobody";
    // The row's own folder, inside the test's, which the ordinary user owns.
    const std::string folder = path("row");
    std::filesystem::create_directory(folder);
    for (const File& f : row.files) {
        spit(folder + "/" + f.name, f.text);
        ASSERT_EQ(chmod((folder + "/" + f.name).c_str(), f.mode), 0);
    }
    if (row.as_nobody) {
        ASSERT_EQ(chmod(dir.c_str(), 0711), 0);
        // chown clears setuid and setgid: the modes are set again after it.
        ASSERT_EQ(chown(folder.c_str(), user->pw_uid, user->pw_gid), 0);
        for (const File& f : row.files) {
            const std::string name = folder + "/" + f.name;
            ASSERT_EQ(chown(name.c_str(), user->pw_uid, user->pw_gid), 0);
            ASSERT_EQ(chmod(name.c_str(), f.mode), 0);
        }
    }

    const Child c = run_row(row, folder);
    EXPECT_FALSE(c.late) << "still running after " << row.deadline_s << " s";
    const bool as_expected = std::find(row.status.begin(), row.status.end(), c.status) != row.status.end();
    EXPECT_TRUE(as_expected) << "status " << c.status << "\n" << c.err.substr(0, 2000);
    for (const std::string& s : row.said) EXPECT_NE(c.err.find(s), std::string::npos) << s << " in\n" << c.err.substr(0, 2000);
    for (const std::string& s : row.not_said) EXPECT_EQ(c.err.find(s), std::string::npos) << s << " in\n" << c.err.substr(0, 2000);
    if (!row.out_starts.empty()) {
        EXPECT_EQ(c.out.substr(0, row.out_starts.size()), row.out_starts);
    }
    if (row.most_said > 0) {
        EXPECT_LE(c.err.size(), row.most_said) << c.err.substr(0, 400);
    }
    if (row.peak_mb > 0) {
        EXPECT_LT(c.peak_kb, row.peak_mb * 1024) << "peak " << c.peak_kb / 1024 << " MB";
    }
    for (const auto& e : std::filesystem::directory_iterator(folder))
        EXPECT_NE(e.path().filename().string().rfind(".vexil-", 0), 0u) << "left behind: " << e.path();
    if (row.after) row.after(folder);
}

INSTANTIATE_TEST_SUITE_P(Issue, HostileInput, testing::ValuesIn(rows()),
                         [](const testing::TestParamInfo<Row>& info) { return info.param.name; });

}  // namespace
}  // namespace vexil_render_test
