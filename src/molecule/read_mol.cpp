// MOL and SD files: a three-line header, a counts line, the atom block and
// the bond block (V2000 fixed columns, or V3000 "M  V30" lines), properties
// up to "M  END" (of which charges are kept), then an SD file's data items
// ("> <NAME>" and value lines up to a blank one); an SD file repeats the
// molecule, each ended by "$$$$".
#include <algorithm>

#include "molecule/frame_source.h"

namespace vexil::molecule {

namespace {

// Reads one molecule per next() call as a pipeline over a shared line stream. header() leaves the
// counts line in line_, its version field picks the V2000 or V3000 reader, and that reader hands
// atoms and bonds to a FrameBuilder while filling the "charge" column. read_properties() may then
// overwrite those charges, so it has to run after the atoms, and to_next_molecule() gathers the
// data items and stops past "$$$$", where the next header() starts. line_, v30_ and words_ are
// buffers reused throughout, and words_ holds views into the text last split.
class MolSource : public FrameSource {
  public:
    explicit MolSource(Lines& lines) : lines_(lines) {}

    bool next(Molecule* out, const ReadOptions& options) override {
        if (!header()) return false;
        // Without an output the molecule is passed over unparsed, so errors in its counts, atoms
        // or bonds are not reported.
        if (!out) {
            to_next_molecule(nullptr);
            ++frames_;
            return true;
        }
        FrameBuilder frame(out, options);
        // A reference to line_, not a copy: the counts must be read before read_properties()
        // refills line_.
        const std::string& counts = line_;
        std::string_view version = trim(columns(counts, 35, 39));
        if (version == "V3000") {
            read_v3000(frame);
        } else if (version.empty() || version == "V2000") {
            read_v2000(counts, frame);
        } else {
            lines_.fail("unknown molecule file version " + quoted(version));
        }
        read_properties(*out);
        frame.all_listed();
        frame.finish();
        // Added before the file's own data items, so "name" comes ahead of them; a blank title is
        // stored as an empty value.
        out->data.push_back({"name", title_});
        to_next_molecule(out);
        ++frames_;
        return true;
    }

    std::optional<LinePlace> place() override { return lines_.place(); }
    // The place has to be the start of a molecule, since next() begins with its header. The frame
    // number restores the count that error messages and the end test in header() depend on.
    void go_to(const LinePlace& at, long frame) override {
        lines_.go_to(at);
        frames_ = frame;
    }

  private:
    // Frames count from 0 and the first adds nothing, so messages for a single-molecule file
    // mention no frame; the second molecule gives " in frame 1".
    std::string where() const { return frames_ == 0 ? std::string() : " in frame " + std::to_string(frames_); }

    // The three header lines and the counts line, which stays in line_;
    // false at the end of the file (blank lines after the last "$$$$").
    bool header() {
        static const char* kWhat[] = {"the molecule's header", "the second header line", "the third header line",
                                      "the counts line"};
        bool blank = true;
        for (int i = 0; i < 4; ++i) {
            if (!lines_.next(line_)) {
                // The end is a normal one only after an earlier molecule and with nothing but
                // blank lines since. A title followed by the end of the file is an error.
                if (blank && frames_ > 0) return false;
                if (i == 0) lines_.fail_after("file is empty: expected the molecule's header");
                lines_.fail_after("file ends before " + std::string(kWhat[i]) + where());
            }
            blank = blank && trim(line_).empty();
            if (i == 0) title_ = trim(line_);
        }
        return true;
    }

    void read_v2000(const std::string& counts, FrameBuilder& frame) {
        // Cut by column because full fields touch: "100105" is 100 atoms and 105 bonds, which
        // splitting at blanks would read as one number.
        std::optional<long> atom_count = to_long(columns(counts, 1, 3));
        std::optional<long> bond_count = to_long(columns(counts, 4, 6));
        // Both counts are dereferenced below, which relies on fail() not returning.
        if (!atom_count || *atom_count < 0) lines_.fail("counts line: expected the number of atoms in columns 1-3");
        if (!bond_count || *bond_count < 0) lines_.fail("counts line: expected the number of bonds in columns 4-6");
        frame.expect(*atom_count);
        for (long i = 0; i < *atom_count; ++i) {
            const std::string& line =
                lines_.need("atom " + std::to_string(i + 1) + " of " + std::to_string(*atom_count) + where());
            // Reaching column 32 is enough, as a one-letter element may end the line; the charge
            // field after it is optional.
            if (trim(line).empty() || line.size() < 32) lines_.fail("atom line ends before its element (columns 32-34)");
            double x = coordinate(lines_, columns(line, 1, 10), "x");
            double y = coordinate(lines_, columns(line, 11, 20), "y");
            double z = coordinate(lines_, columns(line, 21, 30), "z");
            frame.atom(element(lines_, columns(line, 32, 34)), x, y, z);
            // 1 to 7 for +3, +2, +1, (a radical), -1, -2, -3
            const long code = to_long(columns(line, 37, 39)).value_or(0);
            // 4 - code turns 1 into +3 and 5 into -1. A blank, 4 or out-of-range code is stored as
            // 0 rather than left out, because M  CHG finds an atom's entry by its number.
            frame.out()->fields.number_column("charge").push_back(code >= 1 && code <= 7 && code != 4 ? 4 - code : 0);
        }
        for (long i = 0; i < *bond_count; ++i) {
            const std::string& line =
                lines_.need("bond " + std::to_string(i + 1) + " of " + std::to_string(*bond_count) + where());
            uint32_t a = atom_of(columns(line, 1, 3), *atom_count, frame);
            uint32_t b = atom_of(columns(line, 4, 6), *atom_count, frame);
            frame.bond(a, b, order_of(to_long(columns(line, 7, 9)).value_or(0)));
        }
    }

    // The bond type: 1, 2, 3 or 4 (aromatic); the query types (5 to 8) say
    // no order.
    static uint8_t order_of(long type) { return type >= 1 && type <= 4 ? static_cast<uint8_t>(type) : 0; }

    // A bond's atom by its 1-based number in the atom block.
    uint32_t atom_of(std::string_view field, long atom_count, const FrameBuilder& frame) {
        std::optional<long> n = to_long(field);
        if (!n) lines_.fail("bond: expected an atom number, found " + quoted(trim(field)));
        // Checked before the subtraction below, where 0 would wrap round to a huge unsigned
        // position.
        if (*n < 1 || *n > atom_count)
            lines_.fail("bond: atom number " + std::to_string(*n) + " is not between 1 and " +
                        std::to_string(atom_count));
        return frame.kept(static_cast<std::size_t>(*n - 1));
    }

    // One logical "M  V30" line, its continuations ("-" at the end) joined,
    // without the prefix.
    const std::string& v30(const char* what) {
        // The buffer is reused, so the returned reference, and words split from it, hold only
        // until the next call.
        v30_.clear();
        for (;;) {
            const std::string& line = lines_.need(what + where());
            if (line.rfind("M  V30 ", 0) != 0) lines_.fail("expected an 'M  V30' line with " + std::string(what));
            std::string_view body = std::string_view(line).substr(7);
            while (!body.empty() && (body.back() == ' ' || body.back() == '\t')) body.remove_suffix(1);
            // Trailing blanks are already gone, so "-  " still continues the line. Blanks before
            // the hyphen stay and keep words apart: "1 C 0 0 -" and then "0 0" join as "1 C 0 0 0
            // 0".
            if (!body.empty() && body.back() == '-') {
                body.remove_suffix(1);
                v30_ += body;
                continue;
            }
            v30_ += body;
            return v30_;
        }
    }

    void expect_v30(const char* text) {
        if (trim(v30(text)) != text) lines_.fail("expected " + quoted("M  V30 " + std::string(text)));
    }

    void read_v3000(FrameBuilder& frame) {
        expect_v30("BEGIN CTAB");
        split_words(v30("the COUNTS line"), words_);
        if (words_.size() < 3 || words_[0] != "COUNTS") lines_.fail("expected 'M  V30 COUNTS' and the counts");
        std::optional<long> atom_count = to_long(words_[1]), bond_count = to_long(words_[2]);
        if (!atom_count || *atom_count < 0) lines_.fail("COUNTS: expected the number of atoms");
        if (!bond_count || *bond_count < 0) lines_.fail("COUNTS: expected the number of bonds");
        frame.expect(*atom_count);
        // Atoms are referred to by their index field, which need not count 1, 2, 3...
        ids_.clear();
        // Stays true while the indexes run 1, 2, 3..., which lets v3000_atom() go straight to a
        // position without sorting or searching.
        bool in_order = true;
        if (*atom_count > 0) {
            expect_v30("BEGIN ATOM");
            for (long i = 0; i < *atom_count; ++i) {
                // The temporary string lives to the end of this statement, which covers v30()'s
                // use of the pointer.
                split_words(v30(("atom " + std::to_string(i + 1) + " of " + std::to_string(*atom_count)).c_str()),
                            words_);
                if (words_.size() < 5) lines_.fail("expected an atom: index, element and x y z");
                std::optional<long> id = to_long(words_[0]);
                if (!id) lines_.fail("atom index " + quoted(words_[0]) + " is not a number");
                in_order = in_order && *id == i + 1;
                // The second value is the position in the atom block, not the frame's index;
                // kept() translates it when a bond is read.
                ids_.push_back({*id, static_cast<uint32_t>(i)});
                int number = element(lines_, words_[1]);
                double x = coordinate(lines_, words_[2], "x");
                double y = coordinate(lines_, words_[3], "y");
                double z = coordinate(lines_, words_[4], "z");
                frame.atom(number, x, y, z);
                double charge = 0;
                // Options follow the sixth word or so in no fixed order, so each is tested by its
                // prefix; "CHG=-1" gives -1, a value that is not a number gives 0, and a later
                // CHG= replaces an earlier one.
                for (std::size_t k = 5; k < words_.size(); ++k)
                    if (words_[k].rfind("CHG=", 0) == 0) charge = static_cast<double>(to_long(words_[k].substr(4)).value_or(0));
                frame.out()->fields.number_column("charge").push_back(charge);
            }
            expect_v30("END ATOM");
        }
        // The binary search in v3000_atom() needs this order.
        if (!in_order) std::sort(ids_.begin(), ids_.end());
        // With no bonds the block is not expected. Whatever follows, such as "END CTAB", is passed
        // over by read_properties() on its way to "M  END".
        if (*bond_count > 0) {
            expect_v30("BEGIN BOND");
            for (long i = 0; i < *bond_count; ++i) {
                split_words(v30(("bond " + std::to_string(i + 1) + " of " + std::to_string(*bond_count)).c_str()),
                            words_);
                if (words_.size() < 4) lines_.fail("expected a bond: index, type and two atoms");
                frame.bond(v3000_atom(words_[2], in_order, frame), v3000_atom(words_[3], in_order, frame),
                           order_of(to_long(words_[1]).value_or(0)));
            }
            expect_v30("END BOND");
        }
    }

    uint32_t v3000_atom(std::string_view field, bool in_order, const FrameBuilder& frame) {
        std::optional<long> id = to_long(field);
        if (!id) lines_.fail("bond: expected an atom index, found " + quoted(field));
        if (in_order) {
            if (*id < 1 || *id > static_cast<long>(ids_.size()))
                lines_.fail("bond: no atom with index " + std::to_string(*id));
            return frame.kept(static_cast<std::size_t>(*id - 1));
        }
        // Position 0 is the lowest possible, so the search lands on the first entry with this
        // index. Indexes 10, 5, 10 sort to (5,1), (10,0), (10,2), and 10 finds position 0.
        auto it = std::lower_bound(ids_.begin(), ids_.end(), std::pair<long, uint32_t>{*id, 0});
        if (it == ids_.end() || it->first != *id) lines_.fail("bond: no atom with index " + std::to_string(*id));
        return frame.kept(it->second);
    }

    // The properties up to "M  END": "M  CHG" charges, which replace those
    // of the atom block.  A file without "M  END" ends them at its data.
    void read_properties(Molecule& m) {
        bool charges_given = false;
        std::vector<double>& charges = m.fields.number_column("charge");
        while (lines_.next(line_)) {
            if (line_.rfind("M  END", 0) == 0) return;
            if (line_.rfind("$$$$", 0) == 0 || line_.rfind(">", 0) == 0) {
                // Put back for to_next_molecule(), which would otherwise miss this data item or
                // run on into the following molecule.
                lines_.unread(line_);
                return;
            }
            if (line_.rfind("M  CHG", 0) != 0) continue;
            // Cleared once, at the first M  CHG line: atoms it does not list become neutral, while
            // further M  CHG lines add to the same set.
            if (!charges_given) std::fill(charges.begin(), charges.end(), 0.0);
            charges_given = true;
            // The view matters: line_.substr(6) would be a temporary, leaving words_ pointing at
            // freed text.
            split_words(std::string_view(line_).substr(6), words_);
            // "M  CHGnn8 a1 c1 ...": the count first, then that many pairs
            const std::optional<long> pairs = words_.empty() ? std::nullopt : to_long(words_[0]);
            // "  2   1   1   3  -1" has five words, 1 + 2 * 2, and gives atom 1 a charge of +1 and
            // atom 3 one of -1. The range test comes first so that the cast sees a small positive
            // count.
            if (!pairs || *pairs < 1 || *pairs > 8 || words_.size() != 1 + 2 * static_cast<std::size_t>(*pairs))
                lines_.fail("M  CHG: expected a count from 1 to 8, then that many pairs of atom number and charge");
            for (std::size_t k = 1; k + 1 < words_.size(); k += 2) {
                std::optional<long> atom = to_long(words_[k]), charge = to_long(words_[k + 1]);
                if (!atom || !charge || *atom < 1 || *atom > static_cast<long>(charges.size()))
                    lines_.fail("M  CHG: expected atom numbers and charges");
                charges[static_cast<std::size_t>(*atom - 1)] = static_cast<double>(*charge);
            }
        }
    }

    // Past the data items to the line after "$$$$", keeping the items in
    // `out`'s data when it is given.
    void to_next_molecule(Molecule* out) {
        // The end of the file also ends the molecule, so the last one may lack "$$$$".
        while (lines_.next(line_)) {
            if (line_.rfind("$$$$", 0) == 0) return;
            if (!out || line_.rfind(">", 0) != 0) continue;
            // The search for the closing bracket starts at the opening one, so the line's leading
            // ">" is not taken for it. In "> <LOGP>" they are at 2 and 7, leaving the four
            // characters between.
            const std::size_t open = line_.find('<'), close = line_.find('>', open == std::string::npos ? 1 : open);
            if (open == std::string::npos || close == std::string::npos) continue;
            std::string name = line_.substr(open + 1, close - open - 1), value;
            while (lines_.next(line_)) {
                if (trim(line_).empty()) break;
                if (line_.rfind("$$$$", 0) == 0) {
                    // Put back so that the outer loop sees the terminator and returns, when no
                    // blank line closed the value.
                    lines_.unread(line_);
                    break;
                }
                value += (value.empty() ? "" : "\n") + line_;
            }
            // Items that repeat a name are added as separate entries.
            out->data.push_back({std::move(name), std::move(value)});
        }
    }

    Lines& lines_;
    std::string line_;
    std::string v30_;
    std::vector<std::string_view> words_;
    std::vector<std::pair<long, uint32_t>> ids_;
    std::string title_;
    long frames_ = 0;
};

}  // namespace

// The source keeps a reference to the lines, so they must outlive it.
std::unique_ptr<FrameSource> mol_source(Lines& lines) { return std::make_unique<MolSource>(lines); }

}  // namespace vexil::molecule
