// LAMMPS's data file, read as a topology (or one frame): a comment line,
// header lines of counts ("N atoms", "M bonds", ...) and the box ("xlo xhi",
// "ylo yhi", "zlo zhi", "xy xz yz"), then sections each under its name:
// Masses (type, mass, and often "# element" after it), Atoms (their columns
// as the atom style after "Atoms #" says - atomic, charge, molecular, bond,
// angle, full - else told by their count), Bonds (id, type, atom, atom);
// other sections are passed over.  Elements come from --type-map, else the
// Masses' comment when it is an element symbol, else the mass.  Atoms are
// put in order of id, the box moved to start at the origin, image flags
// applied.
#include <algorithm>
#include <map>
#include <numeric>

#include "molecule/cell.h"
#include "molecule/frame_source.h"
#include "molecule/masses.h"

namespace vexil::molecule {

namespace {

// Gathers the whole data file first and builds its one frame afterwards. The wait is needed
// because sections may come in any order and the box must be known before positions are shifted.
// section_name changes the state that decides how next treats the lines that follow, while header
// and atom turn their words into numbers. Once the last line is read, next sorts the atoms,
// settles their elements, moves them into the box's frame and hands them to the builder. Bonds go
// last, because they are looked up in an index made while the atoms are added.
struct DataAtom {
    long id, molecule, type;
    double charge;
    bool has_charge;
    double p[3];
    long image[3];
};

// After a known name the text must end or go on with a separator, so a longer word that merely
// begins alike is not taken for a section. A section whose name is absent here would have its
// lines read as data of the section before it.
bool section_name(std::string_view t) {
    static const char* kNames[] = {"Masses", "Atoms", "Velocities", "Bonds", "Angles", "Dihedrals", "Impropers",
                                   "Pair Coeffs", "PairIJ Coeffs", "Bond Coeffs", "Angle Coeffs", "Dihedral Coeffs",
                                   "Improper Coeffs", "BondBond Coeffs", "BondAngle Coeffs", "MiddleBondTorsion Coeffs",
                                   "EndBondTorsion Coeffs", "AngleTorsion Coeffs", "AngleAngleTorsion Coeffs",
                                   "BondBond13 Coeffs", "AngleAngle Coeffs", "Ellipsoids", "Lines", "Triangles",
                                   "Bodies"};
    for (const char* n : kNames)
        if (t.rfind(n, 0) == 0 && (t.size() == std::string_view(n).size() || t[std::string_view(n).size()] == ' ' ||
                                   t[std::string_view(n).size()] == '#' || t[std::string_view(n).size()] == '\t'))
            return true;
    return false;
}

class DataSource : public FrameSource {
  public:
    explicit DataSource(Lines& lines) : lines_(lines) {}

    // Gives a frame once and false from then on. With a null out the file is still parsed and
    // checked; the fields and the cell are just not stored.
    bool next(Molecule* out, const ReadOptions& options) override {
        if (done_) return false;
        done_ = true;
        std::string line;
        // The first line is consumed without being looked at, so a title that resembles a section
        // name or a box line cannot be mistaken for one.
        if (!lines_.next(line)) lines_.fail_after("the file is empty: a LAMMPS data file starts with a comment line");
        double bounds[3][2] = {{0, 0}, {0, 0}, {0, 0}}, tilt[3] = {0, 0, 0};
        std::string section;
        std::string style;
        std::map<long, double> masses;
        std::map<long, int> named;  // elements the Masses' comments name
        std::vector<DataAtom> atoms;
        std::vector<std::pair<long, long>> bonds;
        std::vector<std::string_view> words;
        while (lines_.next(line)) {
            std::string_view t = trim(line);
            // The comment is split off before the line is judged because it carries meaning in two
            // places: "Atoms # full" has the body "Atoms" and the style "full", and a mass may be
            // followed by its element.
            const std::size_t hash = t.find('#');
            const std::string_view comment = hash == std::string_view::npos ? std::string_view() : trim(t.substr(hash + 1));
            const std::string_view body = trim(t.substr(0, hash));
            if (body.empty()) continue;
            if (section_name(body)) {
                // Keeping the first word alone still tells "Bond Coeffs" (kept as "Bond") from
                // "Bonds", so coefficient lines match no branch below and are passed over.
                section = std::string(body.substr(0, body.find_first_of(" \t")));
                if (section == "Atoms") style = std::string(comment);
                continue;
            }
            split_words(body, words);
            if (section.empty()) {
                header(words, bounds, tilt);
            } else if (section == "Masses") {
                if (words.size() < 2) lines_.fail("expected a type and its mass");
                const long type = need_long(words[0], "type");
                masses[type] = coordinate(lines_, words[1], "mass");
                std::vector<std::string_view> c;
                split_words(comment, c);
                // A first word that is no element symbol is ignored, which leaves the type to be
                // settled by its mass.
                if (!c.empty())
                    if (const int z = element_symbol(c[0])) named[type] = z;
            } else if (section == "Atoms") {
                atoms.push_back(atom(words, style));
            } else if (section == "Bonds") {
                if (words.size() < 4) lines_.fail("expected a bond: id, type and two atoms");
                // Ids are kept as written, since the atoms they name may still be to come.
                bonds.push_back({need_long(words[2], "atom id"), need_long(words[3], "atom id")});
            }
        }
        if (atoms.empty()) lines_.fail_after("the file has no Atoms section");
        Cell cell;
        cell.vectors = {{{bounds[0][1] - bounds[0][0], 0, 0},
                         {tilt[0], bounds[1][1] - bounds[1][0], 0},
                         {tilt[1], tilt[2], bounds[2][1] - bounds[2][0]}}};
        cell.used_by_default = false;
        // A box that cell_problem objects to does not stop the reading: image flags are then not
        // applied and the frame gets no cell.
        const bool box = !cell_problem(cell);

        std::vector<std::size_t> order(atoms.size());
        std::iota(order.begin(), order.end(), std::size_t(0));
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return atoms[a].id < atoms[b].id; });
        // From an atom's id to its place in sorted order: ids 7, 3 and 12 get places 1, 0 and 2,
        // so gaps in the numbering do no harm.
        std::map<long, uint32_t> index;
        FrameBuilder frame(out, options);
        frame.expect(static_cast<long>(atoms.size()));
        for (std::size_t i = 0; i < order.size(); ++i) {
            DataAtom& a = atoms[order[i]];
            if (!index.emplace(a.id, static_cast<uint32_t>(i)).second)
                lines_.fail("atom id " + std::to_string(a.id) + " appears twice");
            int z = 0;
            // Types count from 1, the map's entries from 0. A type past the map's end, or an entry
            // of 0, leaves z at 0 so that the next source is tried.
            if (a.type >= 1 && static_cast<std::size_t>(a.type) <= options.type_map.size())
                z = options.type_map[a.type - 1];
            if (z == 0 && named.count(a.type)) z = named[a.type];
            if (z == 0 && masses.count(a.type)) z = element_of_mass(masses[a.type]);
            if (z == 0 && !options.positions_only)
                lines_.fail("no element for atom type " + std::to_string(a.type) +
                            ": give --type-map TYPE=ELEMENT,... or an element after its mass in Masses (# C)");
            // With x bounds of -5 and 5, x = 4 becomes 9; an image flag of 1 along x then adds one
            // box length of 10 and makes it 19.
            Vec3 p{a.p[0] - bounds[0][0], a.p[1] - bounds[1][0], a.p[2] - bounds[2][0]};
            if (box && (a.image[0] || a.image[1] || a.image[2])) {
                const Vec3 s = Lattice(cell).translation(double(a.image[0]), double(a.image[1]), double(a.image[2]));
                for (int k = 0; k < 3; ++k) p[k] += s[k];
            }
            frame.atom(z, p[0], p[1], p[2]);
            if (out) {
                out->fields.residue_numbers.push_back(static_cast<int>(a.molecule));
                if (a.has_charge) out->fields.number_column("partial_charge").push_back(a.charge);
                out->fields.number_column("type").push_back(static_cast<double>(a.type));
            }
        }
        for (const auto& [a, b] : bonds) {
            const auto i = index.find(a), j = index.find(b);
            if (i == index.end() || j == index.end()) lines_.fail_after("a bond names an atom id the Atoms do not have");
            // index holds the order in which atoms were handed to the builder, and kept() turns
            // such a place into the one bond() takes.
            frame.bond(frame.kept(i->second), frame.kept(j->second));
        }
        frame.finish();
        if (out && box) out->cell = cell;
        return true;
    }

  private:
    long need_long(std::string_view w, const char* what) {
        const auto v = to_long(w);
        if (!v) lines_.fail(std::string("expected the ") + what + ", found " + quoted(w));
        return *v;
    }

    // Box lines are known by their labels, as in "-5 5 xlo xhi", where the third word tells the
    // axis. Other header lines, the counts among them, are ignored. Bounds and tilts that are not
    // given keep the zeros next set.
    void header(const std::vector<std::string_view>& w, double bounds[3][2], double tilt[3]) {
        static const char* kBounds[] = {"xlo", "ylo", "zlo"};
        for (int k = 0; k < 3; ++k)
            if (w.size() >= 4 && w[2] == kBounds[k]) {
                bounds[k][0] = coordinate(lines_, w[0], "box");
                bounds[k][1] = coordinate(lines_, w[1], "box");
            }
        if (w.size() >= 6 && w[3] == "xy")
            for (int k = 0; k < 3; ++k) tilt[k] = coordinate(lines_, w[k], "tilt");
    }

    DataAtom atom(const std::vector<std::string_view>& w, const std::string& style_text) {
        std::string style = style_text;
        const std::size_t n = w.size();
        // With no style named, each line is judged by its own length: 5 values are id, type, x, y,
        // z, and 7 are id, molecule, type, charge, x, y, z, with three more when image flags
        // follow. Other counts are taken as molecular.
        if (style.empty()) style = n == 5 || n == 8 ? "atomic" : n == 7 || n == 10 ? "full" : "molecular";
        // Column numbers from 0, where -1 marks one the style lacks; the molecule is then 0 and
        // has_charge false.
        int id = 0, mol = -1, type = 1, q = -1, x = 2;
        if (style == "atomic") x = 2;
        else if (style == "charge") q = 2, x = 3;
        else if (style == "molecular" || style == "bond" || style == "angle") mol = 1, type = 2, x = 3;
        else if (style == "full") mol = 1, type = 2, q = 3, x = 4;
        else lines_.fail("the atom style " + quoted(style) + " is not one vexil reads (atomic, charge, molecular, bond, angle, full)");
        // Must come before any word is indexed. The coordinates come after the other columns, so x
        // + 3 values cover them as well.
        if (n < static_cast<std::size_t>(x + 3)) lines_.fail("the atom line has too few values for style " + style);
        DataAtom a{need_long(w[id], "atom id"), mol >= 0 ? need_long(w[mol], "molecule id") : 0,
                   need_long(w[type], "atom type"), 0.0, q >= 0, {}, {0, 0, 0}};
        if (q >= 0) a.charge = coordinate(lines_, w[q], "charge");
        static const char* kAxis[] = {"x", "y", "z"};
        for (int k = 0; k < 3; ++k) a.p[k] = coordinate(lines_, w[x + k], kAxis[k]);
        // Image flags count as present when three more values follow z, so a full line needs 10. A
        // flag that is not a whole number is taken as 0.
        if (n >= static_cast<std::size_t>(x + 6))
            for (int k = 0; k < 3; ++k) a.image[k] = to_long(w[x + 3 + k]).value_or(0);
        return a;
    }

    Lines& lines_;
    bool done_ = false;
};

}  // namespace

// The source holds a reference to lines, which must outlive it.
std::unique_ptr<FrameSource> lammps_data_source(Lines& lines) { return std::make_unique<DataSource>(lines); }

}  // namespace vexil::molecule
