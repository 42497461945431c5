// MOL2: "@<TRIPOS>MOLECULE" begins each molecule (its name, a counts line
// "atoms [bonds ...]", its type and charge type); "@<TRIPOS>ATOM" lines
// "id name x y z type [subst_id [subst_name [charge]]]" with the element
// before the dot of the SYBYL type (C.ar, N.pl3, Cl); "@<TRIPOS>BOND" lines
// "id origin target type".  Other sections are passed over; '#' begins a
// comment line.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "molecule/bond_orders.h"
#include "molecule/frame_source.h"
#include "molecule/pdb_elements.h"
#include "molecule/read_pdb.h"

namespace vexil::molecule {

namespace {

// The name of a "@<TRIPOS>NAME" line, or empty.
std::string_view section(std::string_view line) {
    // The mark must start at the line's first character. substr clamps to the line's length, so a
    // shorter line just fails the comparison, and "@<TRIPOS>ATOM" gives "ATOM". The result is a
    // view into the caller's line and lasts only as long as that text does.
    constexpr std::string_view kMark = "@<TRIPOS>";
    if (line.substr(0, kMark.size()) != kMark) return {};
    return trim(line.substr(kMark.size()));
}

// The empty test comes first because front() needs at least one character. Trimming lets a '#'
// follow leading blanks.
bool skipped(std::string_view line) {
    const std::string_view t = trim(line);
    return t.empty() || t.front() == '#';
}

class Mol2Source : public FrameSource {
  public:
    explicit Mol2Source(Lines& lines) : lines_(lines) {}

    bool next(Molecule* out, const ReadOptions& options) override {
        do {
            if (!lines_.next(line_)) {
                if (frames_ == 0) throw InputError(lines_.name(), 0, "no @<TRIPOS>MOLECULE record");
                return false;
            }
        } while (section(line_) != "MOLECULE");
        FrameBuilder frame(out, options);
        header(out);
        // Atom ids are the molecule's own: a bond may name only this one's.
        ids_.clear();
        in_order_ = true;
        bool atoms_seen = false;
        while (lines_.next(line_)) {
            const std::string_view name = section(line_);
            if (name == "MOLECULE") {
                lines_.unread(line_);
                break;
            }
            if (!out) continue;
            if (name == "ATOM") {
                if (atoms_seen) lines_.fail("a second @<TRIPOS>ATOM section" + in_frame());
                read_atoms(frame);
                atoms_seen = true;
            } else if (name == "BOND") {
                read_bonds(frame, atoms_seen);
            }
        }
        if (out && !atoms_seen && atom_count_ > 0)
            throw InputError(lines_.name(), 0, "molecule" + where() + " has no @<TRIPOS>ATOM section");
        frame.all_listed();
        frame.finish();
        ++frames_;
        return true;
    }

    std::optional<LinePlace> place() override { return lines_.place(); }
    void go_to(const LinePlace& at, long frame) override {
        lines_.go_to(at);
        frames_ = frame;
    }

  private:
    // frames_ counts finished molecules, so the number in a message is zero-based: none for the
    // first molecule, 1 for the second.
    std::string where() const { return frames_ == 0 ? std::string() : " " + std::to_string(frames_); }
    std::string in_frame() const { return frames_ == 0 ? std::string() : " in frame " + std::to_string(frames_); }

    // The name, counts, type and charge type lines after the MOLECULE record.
    void header(Molecule* out) {
        // Copied into a string because the next read may replace the text that trim() views.
        const std::string name(trim(lines_.need("the molecule's name" + in_frame())));
        split_words(lines_.need("the counts line" + in_frame()), words_);
        std::optional<long> atoms = words_.empty() ? std::nullopt : to_long(words_[0]);
        // A missing bond count means 0, while one that is present but not a number is an error:
        // "12 11" gives 12 and 11, "12" gives 12 and 0.
        std::optional<long> bonds = words_.size() < 2 ? std::optional<long>(0) : to_long(words_[1]);
        if (!atoms || *atoms < 0) lines_.fail("counts line: expected the number of atoms");
        if (!bonds || *bonds < 0) lines_.fail("counts line: expected the number of bonds");
        atom_count_ = *atoms;
        bond_count_ = *bonds;
        if (!out) return;
        out->data.push_back({"name", name});
        for (const char* key : {"type", "charge_type"}) {
            if (!lines_.next(line_)) return;
            // Either line may be absent. A section record found in its place goes back for the
            // loop in next().
            if (!section(line_).empty()) {
                lines_.unread(line_);
                return;
            }
            out->data.push_back({key, std::string(trim(line_))});
        }
    }

    // The next line of a section that is not blank or a comment.
    const std::string& entry(const std::string& what) {
        for (;;) {
            const std::string& line = lines_.need(what + in_frame());
            // A section that ends before its promised count is an error here, so the entries of
            // the following section are never taken for this one's. Blank and comment lines do not
            // use up the count.
            if (!section(line).empty()) lines_.fail("expected " + what + ", found " + quoted(trim(line)));
            if (!skipped(line)) return line;
        }
    }

    void read_atoms(FrameBuilder& frame) {
        frame.expect(atom_count_);
        Molecule& m = *frame.out();
        for (long i = 0; i < atom_count_; ++i) {
            split_words(entry("atom " + std::to_string(i + 1) + " of " + std::to_string(atom_count_)), words_);
            if (words_.size() < 6) lines_.fail("expected an atom: id, name, x y z and SYBYL type");
            std::optional<long> id = to_long(words_[0]);
            if (!id) lines_.fail("atom id " + quoted(words_[0]) + " is not a number");
            in_order_ = in_order_ && *id == i + 1;
            const double x = coordinate(lines_, words_[2], "x");
            const double y = coordinate(lines_, words_[3], "y");
            const double z = coordinate(lines_, words_[4], "z");
            const std::string_view type = words_[5];
            const std::string_view residue = words_.size() > 7 ? words_[7] : std::string_view();
            if (type == "LP" || type == "Lp") {  // a lone pair: no atom
                ids_.push_back({*id, FrameBuilder::kDropped});
                continue;
            }
            const uint32_t index = frame.atom(element_of(type, words_[1]), x, y, z, is_water_residue(bare(residue)));
            ids_.push_back({*id, index});
            AtomFields& f = m.fields;
            f.names.emplace_back(words_[1]);
            f.residue_names.emplace_back(residue);
            f.residue_numbers.push_back(words_.size() > 6 ? static_cast<int>(to_long(words_[6]).value_or(0)) : 0);
            f.number_column("partial_charge")
                .push_back(words_.size() > 8 ? to_double(words_[8]).value_or(std::nan("")) : std::nan(""));
            f.text_column("sybyl_type").emplace_back(type);
        }
        if (!in_order_) std::sort(ids_.begin(), ids_.end());
    }

    // The element before the dot of the SYBYL type; for a dummy ("Du",
    // "Du.C") the one after it, else the atom name's.
    int element_of(std::string_view type, std::string_view name) const {
        // Without a dot, find() gives npos and substr() takes the whole type, so "Cl" is tried as
        // it stands.
        const std::size_t dot = type.find('.');
        if (int z = element_symbol(type.substr(0, dot))) return z;
        if (dot != std::string_view::npos)
            if (int z = element_symbol(type.substr(dot + 1))) return z;
        if (int z = element_from_bare_name(name)) return z;
        // fail() must not return, since no value follows it.
        lines_.fail("unknown SYBYL atom type " + quoted(type) + ", and no element in the atom name " + quoted(name));
    }

    // A substructure name without its number: HOH of HOH12.
    static std::string bare(std::string_view residue) {
        // Upper case first, then trailing digits only: "hoh12" becomes "HOH" and "TIP3" becomes
        // "TIP", both in the list of is_water_residue(), while "H2O" keeps its inner digit.
        std::string r;
        for (char c : residue) r += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        while (!r.empty() && std::isdigit(static_cast<unsigned char>(r.back()))) r.pop_back();
        return r;
    }

    void read_bonds(FrameBuilder& frame, bool atoms_seen) {
        for (long i = 0; i < bond_count_; ++i) {
            split_words(entry("bond " + std::to_string(i + 1) + " of " + std::to_string(bond_count_)), words_);
            if (words_.size() < 3) lines_.fail("expected a bond: id and two atom ids");
            if (!atoms_seen) lines_.fail("a bond before the @<TRIPOS>ATOM section" + in_frame());
            frame.bond(atom_of(words_[1]), atom_of(words_[2]), words_.size() > 3 ? order_of(words_[3]) : 0);
        }
    }

    // The bond type: 1, 2, 3, ar (aromatic), am (the amide C-N, drawn
    // single); du, un and nc say no order.
    static uint8_t order_of(std::string_view type) {
        if (type == "1" || type == "am") return kSingle;
        if (type == "2") return kDouble;
        if (type == "3") return kTriple;
        if (type == "ar") return kAromatic;
        return kOrderUnknown;
    }

    uint32_t atom_of(std::string_view field) const {
        std::optional<long> id = to_long(field);
        if (!id) lines_.fail("bond: expected an atom id, found " + quoted(field));
        // Consecutive ids index the table directly: id 5 is entry 4. The range check comes first,
        // as the subscript itself checks nothing.
        if (in_order_) {
            if (*id < 1 || *id > static_cast<long>(ids_.size())) lines_.fail("bond: no atom with id " + std::to_string(*id));
            return ids_[static_cast<std::size_t>(*id - 1)].second;
        }
        // Pairs sort by id, then index, so searching for {id, 0} lands on the first entry with
        // that id; a repeated id resolves to its lowest index.
        auto it = std::lower_bound(ids_.begin(), ids_.end(), std::pair<long, uint32_t>{*id, 0});
        if (it == ids_.end() || it->first != *id) lines_.fail("bond: no atom with id " + std::to_string(*id));
        return it->second;
    }

    Lines& lines_;
    std::string line_;
    // Views into the line last split, to be used before another line is read.
    std::vector<std::string_view> words_;
    std::vector<std::pair<long, uint32_t>> ids_;  // atom id -> frame index
    bool in_order_ = true;
    long atom_count_ = 0, bond_count_ = 0;
    long frames_ = 0;
};

}  // namespace

// The source keeps a reference to lines, which must outlive it.
std::unique_ptr<FrameSource> mol2_source(Lines& lines) { return std::make_unique<Mol2Source>(lines); }

}  // namespace vexil::molecule
