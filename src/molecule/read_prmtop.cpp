// Amber's topology (PRMTOP, parm7): "%FLAG NAME" sections, each with a
// Fortran "%FORMAT(10I8)" of fixed-width fields.  Read: POINTERS (the atom
// count first), ATOM_NAME, CHARGE (in units of e / 18.2223), ATOMIC_NUMBER
// (newer files; else the element from MASS), RESIDUE_LABEL and
// RESIDUE_POINTER, BONDS_INC_HYDROGEN and BONDS_WITHOUT_HYDROGEN (triples:
// 3 x atom index, 3 x atom index, bond type).  The atoms are at the origin:
// the positions come from a trajectory.
#include <cmath>
#include <map>

#include "molecule/frame_source.h"
#include "molecule/masses.h"
#include "molecule/pdb_elements.h"
#include "molecule/read_pdb.h"

namespace vexil::molecule {

namespace {

// Dividing a CHARGE field by this gives elementary charges: a stored 18.2223 becomes 1.0.
constexpr double kChargeUnit = 18.2223;

// A width of 0 means that no %FORMAT has been seen yet for the flag. The fields keep the padding
// of their columns, so text such as names and labels is trimmed where it is used.
struct Section {
    std::size_t width = 0;
    std::vector<std::string> fields;
};

class PrmtopSource : public FrameSource {
  public:
    explicit PrmtopSource(Lines& lines) : lines_(lines) {}

    // Yields a single frame. The flag is set before any reading, so a second call returns false
    // even if the first one failed.
    bool next(Molecule* out, const ReadOptions& options) override {
        if (done_) return false;
        done_ = true;
        read_sections();
        const std::vector<std::string>& pointers = need("POINTERS");
        // An empty section and an unreadable number both become -1, so one check rejects them
        // together with a negative count.
        const long atoms = to_long(pointers.empty() ? "" : pointers[0]).value_or(-1);
        if (atoms < 0) lines_.fail_after("POINTERS does not begin with the atom count");
        const auto& names = sized("ATOM_NAME", atoms);
        const auto* numbers = find("ATOMIC_NUMBER");
        const auto* masses = find("MASS");
        const auto* charges = find("CHARGE");
        const auto& labels = need("RESIDUE_LABEL");
        const auto& starts = need("RESIDUE_POINTER");
        // Equal lengths make every index into the residue starts valid for the labels too, which
        // the atom loop relies on.
        if (labels.size() != starts.size()) lines_.fail_after("RESIDUE_LABEL and RESIDUE_POINTER differ in length");
        FrameBuilder frame(out, options);
        frame.expect(atoms);
        std::size_t residue = 0;
        // Starts are 1-based atom numbers and i is 0-based, hence i + 1. With starts 1, 4, 7, atom
        // i = 2 stays in residue 0 and i = 3 moves to residue 1. The loop may pass several
        // residues at once, as when two share a start.
        for (long i = 0; i < atoms; ++i) {
            while (residue + 1 < starts.size() && to_long(starts[residue + 1]).value_or(0) <= i + 1) ++residue;
            const std::string label = starts.empty() ? std::string() : std::string(trim(labels[residue]));
            const std::string name(trim(names[i]));
            int z = 0;
            if (numbers && static_cast<long>(numbers->size()) > i) z = static_cast<int>(to_long((*numbers)[i]).value_or(0));
            // An atomic number outside 1 to 118, such as -1, counts as not given, and the mass is
            // tried next.
            if ((z < 1 || z > 118) && masses && static_cast<long>(masses->size()) > i)
                z = element_of_mass(to_double((*masses)[i]).value_or(0));
            if (z < 1 || z > 118) {
                const NameElement by_residue = element_in_residue(label, name);
                z = by_residue.how == NameElement::none ? element_from_bare_name(name) : by_residue.number;
            }
            // A missing element is tolerated only when the caller wants positions alone.
            if (z == 0 && !options.positions_only) lines_.fail_after("no element for atom " + quoted(name));
            frame.atom(z, 0, 0, 0, is_water_residue(label));
            if (!out) continue;
            AtomFields& f = out->fields;
            f.names.push_back(name);
            f.residue_names.push_back(label);
            f.residue_numbers.push_back(static_cast<int>(residue + 1));
            // A charge list that is too short gives NaN for the remaining atoms, so the column
            // still gets one entry per atom.
            if (charges)
                f.number_column("partial_charge")
                    .push_back(static_cast<long>(charges->size()) > i ? to_double((*charges)[i]).value_or(0) / kChargeUnit
                                                                      : std::nan(""));
        }
        for (const char* flag : {"BONDS_INC_HYDROGEN", "BONDS_WITHOUT_HYDROGEN"}) {
            const auto* b = find(flag);
            if (!b) continue;
            // An incomplete triple at the end is ignored. The triple 0, 3, 1 bonds atoms 0 and 1;
            // its third number, the type, is not used.
            for (std::size_t k = 0; k + 2 < b->size(); k += 3) {
                const long i = to_long((*b)[k]).value_or(-1), j = to_long((*b)[k + 1]).value_or(-1);
                if (i < 0 || j < 0 || i % 3 || j % 3 || i / 3 >= atoms || j / 3 >= atoms)
                    lines_.fail_after(std::string(flag) + " names an atom the file does not have");
                // The file's atom indices go through the frame builder's own mapping, so the bonds
                // are added after the atom loop.
                frame.bond(frame.kept(static_cast<std::size_t>(i / 3)), frame.kept(static_cast<std::size_t>(j / 3)));
            }
        }
        frame.finish();
        return true;
    }

  private:
    // Collects all sections before any is used, so their order in the file does not matter. A flag
    // that occurs twice appends to the same section.
    void read_sections() {
        std::string line;
        Section* at = nullptr;
        while (lines_.next(line)) {
            if (line.rfind("%VERSION", 0) == 0 || line.rfind("%COMMENT", 0) == 0) continue;
            if (line.rfind("%FLAG", 0) == 0) {
                at = &sections_[std::string(trim(line.substr(5)))];
                continue;
            }
            if (line.rfind("%FORMAT", 0) == 0) {
                if (!at) lines_.fail("%FORMAT before any %FLAG");
                // (20a4), (10I8), (5E16.8), (1a80): the width after the letter.
                const std::size_t letter = line.find_first_of("aAIiEeFf", 8);
                const std::size_t end = letter == std::string::npos ? letter : line.find_first_of(".)", letter);
                const auto width = letter == std::string::npos ? std::nullopt : to_long(line.substr(letter + 1, end - letter - 1));
                // A width of zero would keep the loop that cuts the fields from advancing.
                if (!width || *width < 1 || *width > 80) lines_.fail("cannot read the field width of " + quoted(trim(line)));
                at->width = static_cast<std::size_t>(*width);
                continue;
            }
            if (!at || at->width == 0) lines_.fail("data outside a %FLAG section with a %FORMAT");
            // Lines are cut by column, not at spaces, since full fields can touch. Blank fields
            // are dropped, so an empty data line adds nothing.
            for (std::size_t p = 0; p < line.size(); p += at->width) {
                const std::string_view field = std::string_view(line).substr(p, at->width);
                if (!trim(field).empty()) at->fields.emplace_back(field);
            }
        }
        if (sections_.empty()) lines_.fail_after("not an Amber topology: no %FLAG sections");
    }

    // Null marks an absent section, which callers treat as optional. The pointer stays good
    // because the map does not change after read_sections.
    const std::vector<std::string>* find(const char* flag) const {
        const auto it = sections_.find(flag);
        return it == sections_.end() ? nullptr : &it->second.fields;
    }
    const std::vector<std::string>& need(const char* flag) {
        const auto* s = find(flag);
        if (!s) lines_.fail_after(std::string("the topology has no ") + flag + " section");
        return *s;
    }
    // Extra entries are accepted; only a shortage fails, so indices below n are valid.
    const std::vector<std::string>& sized(const char* flag, long n) {
        const auto& s = need(flag);
        if (static_cast<long>(s.size()) < n) lines_.fail_after(std::string(flag) + " has fewer entries than atoms");
        return s;
    }

    Lines& lines_;
    std::map<std::string, Section> sections_;
    bool done_ = false;
};

}  // namespace

std::unique_ptr<FrameSource> prmtop_source(Lines& lines) { return std::make_unique<PrmtopSource>(lines); }

}  // namespace vexil::molecule
