// LAMMPS's text dump: per frame "ITEM: TIMESTEP", "ITEM: NUMBER OF ATOMS",
// "ITEM: BOX BOUNDS" (with "xy xz yz" and a third number on each line for a
// triclinic box, whose lines then give the bounds of the tilted box) and
// "ITEM: ATOMS" naming its columns in any order: id, type, element, mass,
// positions as x y z (wrapped), xs ys zs (scaled), xu yu zu (unwrapped) or
// xsu ysu zsu, image flags ix iy iz, and any other numbers, kept by their
// names.  Atoms come in order of id; wrapped positions with image flags
// are unwrapped; the box is moved to start at the origin.  Elements come
// from the element column, else --type-map, else the mass column; a dump
// read for its positions alone (with a topology) needs none.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "molecule/cell.h"
#include "molecule/frame_source.h"
#include "molecule/masses.h"

namespace vexil::molecule {

namespace {

// Reads a dump frame by frame, each call of next working through the items in their fixed order.
// The box comes before the atoms and leaves cell_ and origin_ behind, which read_atoms needs to
// turn scaled, wrapped or shifted coordinates into positions. atom_columns turns the names after
// ITEM: ATOMS into column numbers, so atom lines are then read by index. Rows are collected in
// file order, sorted through an index by id, and then given to the builder together with the extra
// columns in that same order.
struct Row {
    long id;
    int number;
    double p[3];
};

// The columns of a frame's atoms.
struct Columns {
    // Places are counted from 0 at the first name after ITEM: ATOMS; -1 means the dump lacks the
    // column.
    int id = -1, type = -1, element = -1, mass = -1;
    int position[3] = {-1, -1, -1};
    int image[3] = {-1, -1, -1};
    // Scaled positions are fractions of the box edges. Unwrapped ones already include the image
    // shifts, so the flags must not be added again.
    bool scaled = false, unwrapped = false;
    std::vector<std::pair<int, std::string>> extra;  // other numeric columns
    // The number of columns named, and so the fewest values an atom line may have.
    std::size_t count = 0;
};

// Takes the place of a box that cannot be used, so that a Lattice can still be built. read_atoms
// fails first if the frame has scaled positions or an ix column, so no position is worked out from
// it.
Cell unit_cell() {
    Cell c;
    c.vectors = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    return c;
}

class DumpSource : public FrameSource {
  public:
    explicit DumpSource(Lines& lines) : lines_(lines) {}

    bool next(Molecule* out, const ReadOptions& options) override {
        // Blank lines before a frame are skipped, so trailing ones end the trajectory quietly once
        // a frame has been read.
        do {
            if (!lines_.next(line_)) {
                if (frames_ == 0) lines_.fail_after("the file is empty: a LAMMPS dump starts with ITEM: TIMESTEP");
                return false;
            }
        } while (trim(line_).empty());
        where_ = " of frame " + std::to_string(frames_);
        item("TIMESTEP", line_);
        lines_.need("the timestep" + where_);
        item("NUMBER OF ATOMS", lines_.need("ITEM: NUMBER OF ATOMS" + where_));
        const std::optional<long> count = to_long(lines_.need("the number of atoms" + where_));
        if (!count || *count < 0) lines_.fail("expected the number of atoms");
        // Runs even when nothing is kept, since the box lines have to be consumed to reach the
        // atoms.
        box(out != nullptr);
        const Columns c = atom_columns(lines_.need("ITEM: ATOMS" + where_));
        read_atoms(*count, c, out, options);
        ++frames_;
        return true;
    }

    std::optional<LinePlace> place() override { return lines_.place(); }
    // The frame number goes into error messages, and a nonzero one also makes the end of the file
    // a normal end instead of an empty file.
    void go_to(const LinePlace& at, long frame) override {
        lines_.go_to(at);
        frames_ = frame;
    }

  private:
    // Both tests look at prefixes, so boundary kinds or column names after the item's name are let
    // through.
    void item(std::string_view what, const std::string& line) {
        const std::string_view t = trim(line);
        if (t.rfind("ITEM:", 0) != 0 || trim(t.substr(5)).rfind(what, 0) != 0)
            lines_.fail("expected ITEM: " + std::string(what) + where_ + ", found " + quoted(t));
    }

    void box(bool keep) {
        const std::string& head = lines_.need("ITEM: BOX BOUNDS" + where_);
        item("BOX BOUNDS", head);
        split_words(head, words_);
        // Stands when the header names no boundary kinds. "ITEM: BOX BOUNDS pp pp fs" has six
        // words and makes the third axis alone not periodic.
        bool periodic[3] = {true, true, true};
        const bool tilted = std::find(words_.begin(), words_.end(), "xy") != words_.end();
        // The last three words are the boundary kinds ("pp", "fs", ...).
        if (words_.size() >= 6)
            for (int k = 0; k < 3; ++k) periodic[k] = words_[words_.size() - 3 + k].front() == 'p';
        // The third number of each line stays 0 for an untilted box, and the formulas below then
        // leave the bounds as read.
        double b[3][3] = {};
        for (int k = 0; k < 3; ++k) {
            const std::string& line = lines_.need("the box bounds" + where_);
            split_words(line, words_);
            if (words_.size() < (tilted ? 3u : 2u)) lines_.fail("expected the box bounds" + where_);
            for (std::size_t j = 0; j < (tilted ? 3u : 2u); ++j)
                b[k][j] = coordinate(lines_, words_[j], "box");
        }
        const double xy = b[0][2], xz = b[1][2], yz = b[2][2];
        // The file gives the extent of the tilted box along each axis, so the reach of the tilts
        // is taken off to get the edges. With x bounds 0 and 12, xy = 2 and xz = 0, xlo is 0 and
        // xhi is 12 - 2 = 10.
        const double xlo = b[0][0] - std::min({0.0, xy, xz, xy + xz}), xhi = b[0][1] - std::max({0.0, xy, xz, xy + xz});
        const double ylo = b[1][0] - std::min(0.0, yz), yhi = b[1][1] - std::max(0.0, yz);
        origin_ = {xlo, ylo, b[2][0]};
        cell_.vectors = {{{xhi - xlo, 0, 0}, {xy, yhi - ylo, 0}, {xz, yz, b[2][1] - b[2][0]}}};
        cell_.periodic = {periodic[0], periodic[1], periodic[2]};
        cell_.used_by_default = false;  // a simulation's box
        (void)keep;
    }

    Columns atom_columns(const std::string& line) {
        item("ATOMS", line);
        split_words(line, words_);
        Columns c;
        c.count = words_.size() - 2;
        // One bit for each axis found, so 7 means that x, y and z are all there, in whatever order
        // the columns come.
        int wrapped = 0, scaled = 0, unwrapped = 0, scaled_unwrapped = 0;
        for (std::size_t i = 2; i < words_.size(); ++i) {
            const std::string_view w = words_[i];
            const int at = static_cast<int>(i - 2);
            static const char* kAxes[] = {"x", "y", "z"};
            bool used = true;
            if (w == "id") c.id = at;
            else if (w == "type") c.type = at;
            else if (w == "element") c.element = at;
            else if (w == "mass") c.mass = at;
            else used = false;
            for (int k = 0; k < 3 && !used; ++k) {
                const std::string a = kAxes[k];
                if (w == a) wrapped |= 1 << k;
                else if (w == a + "s") scaled |= 1 << k;
                else if (w == a + "u") unwrapped |= 1 << k;
                else if (w == a + "su") scaled_unwrapped |= 1 << k;
                else if (w == "i" + a) c.image[k] = at;
                else continue;
                used = true;
            }
            // The name is copied because words_ holds views into the line, while the columns are
            // used after further lines have been read.
            if (!used) c.extra.push_back({at, std::string(w)});
        }
        // The most direct positions the dump has.
        const char* suffix = nullptr;
        // A partial set does not count. For the columns id type x y z xu yu zu both wrapped and
        // unwrapped are 7, the first test wins, and position becomes 5, 6, 7.
        if (unwrapped == 7) suffix = "u", c.unwrapped = true;
        else if (scaled_unwrapped == 7) suffix = "su", c.unwrapped = c.scaled = true;
        else if (wrapped == 7) suffix = "";
        else if (scaled == 7) suffix = "s", c.scaled = true;
        else lines_.fail("the atoms have no positions: expected columns x y z, xs ys zs, xu yu zu or xsu ysu zsu");
        for (std::size_t i = 2; i < words_.size(); ++i)
            for (int k = 0; k < 3; ++k)
                if (words_[i] == std::string(1, "xyz"[k]) + suffix) c.position[k] = static_cast<int>(i - 2);
        // Position columns not used are kept as numbers like any other.
        return c;
    }

    // Reads the element from words_, which must still hold the current atom's line. An element
    // column settles the matter: an unknown symbol there fails and does not fall back to the type
    // or the mass.
    int element_of(const Columns& c, const ReadOptions& options, long type, double mass) {
        if (c.element >= 0) {
            const int z = element_symbol(words_[c.element]);
            if (z == 0) lines_.fail("unknown element " + quoted(words_[c.element]));
            return z;
        }
        // Types count from 1. An entry of 0 means that the map says nothing about the type, and
        // the mass is tried next.
        if (type >= 1 && static_cast<std::size_t>(type) <= options.type_map.size() && options.type_map[type - 1] != 0)
            return options.type_map[type - 1];
        if (c.mass >= 0) {
            if (const int z = element_of_mass(mass)) return z;
        }
        if (options.positions_only) return 0;
        lines_.fail("no element for atom type " + std::to_string(type) +
                    ": give --type-map TYPE=ELEMENT,..., an element column, or a topology before the dump");
    }

    void read_atoms(long count, const Columns& c, Molecule* out, const ReadOptions& options) {
        // A skipped frame has its atom lines counted off but not parsed, which leaves the input at
        // the next frame.
        if (!out) {
            for (long i = 0; i < count; ++i) lines_.need("atom " + std::to_string(i + 1) + where_);
            return;
        }
        rows_.clear();
        extra_.assign(c.extra.size(), {});
        const std::optional<std::string> problem = cell_problem(cell_);
        // Scaled positions and image shifts are worked out from the box, so a bad one is fatal for
        // them. Plain coordinates can do without it, and the frame then gets no cell.
        if (problem && (c.scaled || c.image[0] >= 0)) lines_.fail("the box cannot be used: " + *problem);
        const Lattice lattice(problem ? unit_cell() : cell_);
        for (long i = 0; i < count; ++i) {
            const std::string& line = lines_.need("atom " + std::to_string(i + 1) + " of " + std::to_string(count) + where_);
            split_words(line, words_);
            if (words_.size() < c.count) lines_.fail("the atom line has fewer values than ITEM: ATOMS names");
            // Without an id column the line's place serves as the id, so the sort keeps the file's
            // order.
            Row r{i + 1, 0, {}};
            if (c.id >= 0) {
                const auto id = to_long(words_[c.id]);
                if (!id) lines_.fail("the id " + quoted(words_[c.id]) + " is not a whole number");
                r.id = *id;
            }
            long type = 0;
            if (c.type >= 0) type = to_long(words_[c.type]).value_or(0);
            const double mass = c.mass >= 0 ? to_double(words_[c.mass]).value_or(0) : 0;
            r.number = element_of(c, options, type, mass);
            double p[3];
            static const char* kAxis[] = {"x", "y", "z"};
            for (int k = 0; k < 3; ++k) p[k] = coordinate(lines_, words_[c.position[k]], kAxis[k]);
            // Fractions are measured from the box's corner and need no shift: 0.25 along an
            // untilted edge of 20 gives 5. Plain coordinates have the corner taken off: x = -5
            // with xlo = -10 also gives 5.
            Vec3 at = c.scaled ? lattice.translation(p[0], p[1], p[2]) : Vec3{p[0] - origin_[0], p[1] - origin_[1], p[2] - origin_[2]};
            // All three flags are needed to move an atom by whole boxes; with fewer the wrapped
            // position stands.
            if (!c.unwrapped && c.image[0] >= 0 && c.image[1] >= 0 && c.image[2] >= 0) {
                const Vec3 t = lattice.translation(to_double(words_[c.image[0]]).value_or(0),
                                                   to_double(words_[c.image[1]]).value_or(0),
                                                   to_double(words_[c.image[2]]).value_or(0));
                for (int k = 0; k < 3; ++k) at[k] += t[k];
            }
            for (int k = 0; k < 3; ++k) r.p[k] = at[k];
            rows_.push_back(r);
            // A value that is not a number becomes NaN, so each column keeps one entry per atom.
            for (std::size_t e = 0; e < c.extra.size(); ++e)
                extra_[e].push_back(to_double(words_[c.extra[e].first]).value_or(std::nan("")));
        }
        order_.resize(rows_.size());
        std::iota(order_.begin(), order_.end(), std::size_t(0));
        // Sorting indices leaves rows_ and extra_ in file order, so one order_ serves for both.
        std::sort(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) { return rows_[a].id < rows_[b].id; });
        // After the sort equal ids are neighbours, so comparing each with the one before finds any
        // repeat.
        for (std::size_t i = 1; i < order_.size(); ++i)
            if (rows_[order_[i]].id == rows_[order_[i - 1]].id)
                lines_.fail("atom id " + std::to_string(rows_[order_[i]].id) + " appears twice" + where_);
        FrameBuilder frame(out, options);
        frame.expect(count);
        for (std::size_t i : order_) frame.atom(rows_[i].number, rows_[i].p[0], rows_[i].p[1], rows_[i].p[2]);
        for (std::size_t e = 0; e < c.extra.size(); ++e) {
            std::vector<double>& column = out->fields.number_column(c.extra[e].second);
            column.resize(order_.size());
            // Entry i has to belong to the i-th atom given to the builder, hence the same order_
            // as above.
            for (std::size_t i = 0; i < order_.size(); ++i) column[i] = extra_[e][order_[i]];
        }
        frame.finish();
        if (!problem) out->cell = cell_;
    }

    Lines& lines_;
    std::string line_, where_;
    // Views into the line split last, so what is needed from them must be taken before another
    // line is read.
    std::vector<std::string_view> words_;
    Cell cell_;
    Vec3 origin_{};
    // One list for each entry of Columns::extra, in file order; refilled for each frame that is
    // kept.
    std::vector<std::vector<double>> extra_;
    long frames_ = 0;
    std::vector<std::size_t> order_;
    std::vector<Row> rows_;
};

}  // namespace

// The caller must keep lines alive as long as the source, which reads through a reference to it.
std::unique_ptr<FrameSource> lammps_dump_source(Lines& lines) { return std::make_unique<DumpSource>(lines); }

}  // namespace vexil::molecule
