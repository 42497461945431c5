// GRO (GROMACS): a title line, the atom count, one fixed-column line per
// atom - residue number (columns 1-5), residue name (6-10), atom name
// (11-15), atom number (16-20), then x y z in nm and optionally velocities
// in nm/ps, each field as wide as the distance between the first two
// decimal points (8 as GROMACS writes them) - and the box line, in nm.  A
// trajectory repeats the frame.
#include <cmath>

#include "molecule/frame_source.h"
#include "molecule/pdb_elements.h"
#include "molecule/read_pdb.h"

namespace vexil::molecule {

namespace {

constexpr double kAngstromsPerNm = 10.0;

class GroSource : public FrameSource {
  public:
    explicit GroSource(Lines& lines) : lines_(lines) {}

    // Elements from the residue's names are the rule for GRO, not a guess
    // worth a note; those by the name's letters, and the virtual sites left
    // out, are always said.
    std::vector<std::string> notes() const override {
        ElementGuesses said = guesses_;
        if (said.by_name == 0) said.by_residue = 0;
        const std::string note = said.note("a GRO file", "by the name's letters");
        if (note.empty()) return {};
        return {lines_.name() + ": " + note};
    }

    bool next(Molecule* out, const ReadOptions& options) override {
        const bool first = frames_ == 0;
        do {
            if (!lines_.next(line_)) {
                if (first) lines_.fail_after("file is empty: expected the title line");
                return false;
            }
        } while (!first && trim(line_).empty());
        const std::string title(trim(line_));
        where_ = first ? std::string() : " in frame " + std::to_string(frames_);
        const std::string& count_line = lines_.need("the number of atoms" + where_);
        std::optional<long> count = to_long(count_line);
        if (!count || *count < 0) lines_.fail("expected the number of atoms, found " + quoted(trim(count_line)));
        FrameBuilder frame(out, options);
        frame.expect(*count);
        for (long i = 0; i < *count; ++i) {
            const std::string& line =
                lines_.need("atom " + std::to_string(i + 1) + " of " + std::to_string(*count) + where_);
            if (out) atom(line, i == 0, frame);
        }
        box(lines_.need("the box line" + where_), out);
        if (out) out->data.push_back({"title", title});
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
    // The width of the number fields, from the first atom line of the frame.
    void measure(const std::string& line) {
        width_ = 8;
        const std::size_t a = line.find('.', 20);
        if (a == std::string::npos) return;
        const std::size_t b = line.find('.', a + 1);
        if (b != std::string::npos && b - a >= 4 && b - a <= 20) width_ = b - a;
    }

    double field(const std::string& line, int k, const char* axis) const {
        const std::size_t first = 21 + static_cast<std::size_t>(k) * width_;
        return coordinate(lines_, columns(line, first, first + width_ - 1), axis);
    }

    void atom(const std::string& line, bool first, FrameBuilder& frame) {
        if (first) measure(line);
        if (line.size() < 20 + 3 * width_) lines_.fail("atom line ends before its z coordinate");
        const std::string_view residue = trim(columns(line, 6, 10)), name = trim(columns(line, 11, 15));
        const double x = field(line, 0, "x"), y = field(line, 1, "y"), z = field(line, 2, "z");
        NameElement by_residue = element_in_residue(residue, name);
        int number = by_residue.number;
        if (by_residue.how == NameElement::none) number = element_from_bare_name(name);
        if (by_residue.how != NameElement::virtual_site && number == 0)
            lines_.fail("no element in the atom name " + quoted(name) + " of residue " + quoted(residue));
        guesses_.count(by_residue.how);
        if (by_residue.how == NameElement::virtual_site) return;
        frame.atom(number, x * kAngstromsPerNm, y * kAngstromsPerNm, z * kAngstromsPerNm, is_water_residue(residue));
        AtomFields& f = frame.out()->fields;
        f.names.emplace_back(name);
        f.residue_names.emplace_back(residue);
        f.residue_numbers.push_back(static_cast<int>(to_long(columns(line, 1, 5)).value_or(0)));
        if (first) velocities_ = line.size() >= 20 + 6 * width_;
        if (!velocities_) return;
        static const char* kNames[] = {"vx", "vy", "vz"};
        for (int k = 0; k < 3; ++k) {
            const std::size_t at = 21 + static_cast<std::size_t>(3 + k) * width_;
            f.number_column(kNames[k]).push_back(
                to_double(columns(line, at, at + width_ - 1)).value_or(std::nan("")));
        }
    }

    // "v1x v2y v3z [v1y v1z v2x v2z v3x v3y]": the cell, unless all zero.
    void box(const std::string& line, Molecule* out) {
        split_words(line, words_);
        if (words_.size() != 3 && words_.size() != 9) lines_.fail("expected the box: 3 or 9 numbers, found " + quoted(trim(line)));
        double v[9] = {};
        for (std::size_t k = 0; k < words_.size(); ++k) {
            std::optional<double> n = to_double(words_[k]);
            if (!n) lines_.fail("box: " + quoted(words_[k]) + " is not a number");
            v[k] = *n * kAngstromsPerNm;
        }
        if (!out || (v[0] == 0 && v[1] == 0 && v[2] == 0)) return;
        Cell cell;
        cell.vectors = {{{v[0], v[3], v[4]}, {v[5], v[1], v[6]}, {v[7], v[8], v[2]}}};
        cell.used_by_default = false;  // a simulation's box: drawn and bonded across when asked
        out->cell = cell;
    }

    Lines& lines_;
    std::string line_;
    std::string where_;
    std::vector<std::string_view> words_;
    std::size_t width_ = 8;
    bool velocities_ = false;
    ElementGuesses guesses_;
    long frames_ = 0;
};

}  // namespace

std::unique_ptr<FrameSource> gro_source(Lines& lines) { return std::make_unique<GroSource>(lines); }

}  // namespace vexil::molecule
