// VASP's structure file (POSCAR, CONTCAR): a comment, the scale, three cell
// vectors, the element names (the comment's words in the older files without
// them), the count of each, an optional "Selective dynamics" line, "Direct"
// (fractional coordinates) or "Cartesian", and one line per atom.  The scale
// is one factor, or the cell's volume when negative, or three factors for
// the x, y and z parts of the vectors; Cartesian positions are scaled alike.
// One frame; the lines after the positions (velocities, ...) are not read.
// An XDATCAR (mode lines "Direct configuration= N") is a trajectory: a
// configuration follows another in the same cell, or after a header of its
// own where the cell changes.
#include <cmath>
#include <string>
#include <vector>

#include "molecule/cell.h"
#include "molecule/elements.h"
#include "molecule/frame_source.h"

namespace vexil::molecule {

namespace {

// An element as a POTCAR names it: "Fe", "Fe_pv", "Ti_sv/1a2b".
int potcar_element(const Place& at, std::string_view word) {
    const std::size_t cut = word.find_first_of("_/.");
    return element(at, word.substr(0, cut));
}

// Numbers that are all words of the line.
std::optional<std::vector<double>> numbers(std::string_view line, std::vector<std::string_view>& words) {
    split_words(line, words);
    std::vector<double> out;
    for (auto w : words) {
        if (w.front() == '!' || w.front() == '#') break;  // a comment after the numbers
        const auto v = to_double(w);
        if (!v) return std::nullopt;
        out.push_back(*v);
    }
    return out;
}

class PoscarSource : public FrameSource {
  public:
    explicit PoscarSource(Lines& lines) : lines_(lines) {}

    bool next(Molecule* out, const ReadOptions& options) override {
        std::string line;
        if (frames_ > 0) {
            // XDATCAR: the next configuration in the same cell, or a new
            // header when the cell changes.
            if (!xdatcar_) return false;
            do {
                if (!lines_.next(line)) return false;
            } while (trim(line).empty());
            if (!configuration(line)) {
                lines_.unread(line);
                line = header();
                new_header_ = true;
            }
        } else {
            line = header();
            xdatcar_ = configuration(line);
        }
        const Cell& cell = cell_;
        const std::vector<double>& scale = scale_;
        const std::vector<std::pair<int, long>>& kinds = kinds_;
        const char mode = first_letter(line);
        const bool cartesian = mode == 'c' || mode == 'k';
        if (!cartesian && mode != 'd') lines_.fail("expected Direct or Cartesian, found " + quoted(trim(line)));
        ++frames_;

        FrameBuilder frame(out, options);
        const Lattice lattice(cell);
        long total = 0;
        for (const auto& [number, count] : kinds) total += count;
        frame.expect(total);
        for (const auto& [number, count] : kinds)
            for (long i = 0; i < count; ++i) {
                double c[3];
                read_position(c);
                if (cartesian) {
                    for (int k = 0; k < 3; ++k) c[k] *= scale.size() == 3 ? scale[k] : factor_;
                } else {
                    const Vec3 p = lattice.translation(c[0], c[1], c[2]);
                    for (int k = 0; k < 3; ++k) c[k] = p[k];
                }
                frame.atom(number, c[0], c[1], c[2]);
            }
        frame.finish();
        if (out) out->cell = cell;
        return true;
    }

    // An XDATCAR's configurations, up to a second header (a new cell): a
    // frame after that needs the header before it.
    std::optional<LinePlace> place() override {
        return (frames_ == 0 || xdatcar_) && !new_header_ ? lines_.place() : std::nullopt;
    }
    void go_to(const LinePlace& at, long frame) override {
        lines_.go_to(at);
        frames_ = frame;
    }

  private:
    static constexpr long kMostAtoms = 1000000000000000000;  // 10^18

    // The header up to the coordinate mode, whose line it returns.
    std::string header() {
        std::string comment;
        if (!lines_.next(comment)) lines_.fail_after("the file is empty: a POSCAR starts with a comment line");
        scale_ = read_scale();
        for (int k = 0; k < 3; ++k) cell_.vectors[k] = read_vector(k);
        scale_cell(cell_, scale_, lines_.number());
        kinds_ = read_kinds(comment);
        std::string line = lines_.need("the coordinate mode (Direct or Cartesian)");
        if (first_letter(line) == 's') line = lines_.need("the coordinate mode (Direct or Cartesian)");
        return line;
    }

    // "Direct configuration=     7": a frame of an XDATCAR.
    static bool configuration(std::string_view line) {
        return lowercase(line).find("configuration") != std::string::npos;
    }

    static char first_letter(std::string_view line) {
        const std::string_view t = trim(line);
        return t.empty() ? 0 : static_cast<char>(std::tolower(static_cast<unsigned char>(t.front())));
    }

    std::vector<double> read_scale() {
        const std::string& line = lines_.need("the scale");
        const auto v = numbers(line, words_);
        if (!v || (v->size() != 1 && v->size() != 3))
            lines_.fail("expected the scale (one number, or three), found " + quoted(trim(line)));
        for (double s : *v)
            if (s == 0.0) lines_.fail("the scale is zero");
        if (v->size() == 3 && ((*v)[0] < 0 || (*v)[1] < 0 || (*v)[2] < 0))
            lines_.fail("three scale factors must all be positive");
        return *v;
    }

    Vec3 read_vector(int k) {
        static const char* kName[3] = {"first", "second", "third"};
        const std::string& line = lines_.need(std::string("the ") + kName[k] + " cell vector");
        const auto v = numbers(line, words_);
        if (!v || v->size() < 3) lines_.fail(std::string("expected the ") + kName[k] + " cell vector (three numbers)");
        return {(*v)[0], (*v)[1], (*v)[2]};
    }

    // One factor, a volume, or three factors: applied to the vectors, and
    // kept for Cartesian positions.
    void scale_cell(Cell& cell, const std::vector<double>& scale, long line) {
        factor_ = scale[0];
        if (scale.size() == 1 && scale[0] < 0) {
            const auto& v = cell.vectors;
            const double volume = std::fabs(v[0][0] * (v[1][1] * v[2][2] - v[1][2] * v[2][1]) -
                                            v[0][1] * (v[1][0] * v[2][2] - v[1][2] * v[2][0]) +
                                            v[0][2] * (v[1][0] * v[2][1] - v[1][1] * v[2][0]));
            if (!(volume > 0.0)) Place{lines_.name(), line}.fail("the cell's vectors are coplanar: they enclose no volume");
            factor_ = std::cbrt(-scale[0] / volume);
        }
        for (auto& v : cell.vectors)
            for (int k = 0; k < 3; ++k) v[k] *= scale.size() == 3 ? scale[k] : factor_;
        if (const auto problem = cell_problem(cell)) Place{lines_.name(), line}.fail(*problem);
    }

    // The element names and counts; without a names line, the comment's
    // words name them.
    std::vector<std::pair<int, long>> read_kinds(const std::string& comment) {
        std::string names = lines_.need("the element names or counts");
        const long names_line = lines_.number();
        std::vector<std::string_view> name_words;
        split_words(names, name_words);
        std::string counts;
        const bool has_names = !name_words.empty() && !to_long(name_words[0]);
        if (has_names) {
            counts = lines_.need("the count of each element");
        } else {
            counts = names;
            names = comment;
            split_words(names, name_words);
        }
        std::vector<std::string_view> count_words;
        split_words(counts, count_words);
        std::vector<std::pair<int, long>> kinds;
        long total = 0;
        for (auto w : count_words) {
            if (w.front() == '!' || w.front() == '#') break;
            const auto n = to_long(w);
            if (!n || *n < 0) lines_.fail("expected a count of atoms, found " + quoted(w));
            // Summed without overflow: the frame's atoms are counted in a long.
            if (*n > kMostAtoms - total) lines_.fail("the counts add up to more than 10^18 atoms");
            total += *n;
            kinds.push_back({0, *n});
        }
        if (kinds.empty()) lines_.fail("expected the count of each element");
        const Place at{lines_.name(), has_names ? names_line : 1};
        if (name_words.size() < kinds.size())
            at.fail(has_names ? "fewer element names than counts"
                              : "the file names no elements: a POSCAR without a names line needs them on its first line");
        if (has_names) {
            std::size_t names_given = 0;
            while (names_given < name_words.size() && name_words[names_given].front() != '!' &&
                   name_words[names_given].front() != '#')
                ++names_given;
            if (names_given != kinds.size())
                at.fail(std::to_string(names_given) + " element names but " + std::to_string(kinds.size()) +
                        (kinds.size() == 1 ? " count" : " counts") + " on the next line");
        }
        for (std::size_t k = 0; k < kinds.size(); ++k) kinds[k].first = potcar_element(at, name_words[k]);
        return kinds;
    }

    void read_position(double c[3]) {
        const std::string& line = lines_.need("the position of an atom");
        split_words(line, words_);
        static const char* kAxis[] = {"x", "y", "z"};
        if (words_.size() < 3) lines_.fail("expected three coordinates, found " + quoted(trim(line)));
        for (int k = 0; k < 3; ++k) c[k] = coordinate(lines_, words_[k], kAxis[k]);
    }

    Lines& lines_;
    std::vector<std::string_view> words_;
    double factor_ = 1.0;
    Cell cell_;
    std::vector<double> scale_;
    std::vector<std::pair<int, long>> kinds_;
    long frames_ = 0;
    bool xdatcar_ = false;
    bool new_header_ = false;
};

}  // namespace

std::unique_ptr<FrameSource> poscar_source(Lines& lines) { return std::make_unique<PoscarSource>(lines); }

}  // namespace vexil::molecule
