// GRO (GROMACS): a title line, the atom count, one fixed-column line per
// atom - residue number (columns 1-5), residue name (6-10), atom name
// (11-15), atom number (16-20), then x y z in nm and optionally velocities
// in nm/ps, each field as wide as the distance between the first two
// decimal points (8 as GROMACS writes them) - and the box line, in nm.  A
// trajectory repeats the frame.
#include <algorithm>
#include <cmath>
#include <exception>
#include <thread>

#include "base/threads.h"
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
        const unsigned threads = options.threads ? options.threads : std::max(1u, std::thread::hardware_concurrency());
        ahead_.clear();
        for (long i = 0; i < *count; ++i) {
            if (out && threads > 1 && lines_.held() == 0 && *count - i >= static_cast<long>(kWorthAhead)) {
                // the frame's atom lines only; the first sets the field width
                if (i == 0 && lines_.ahead(1) > 0) measure(lines_.held_line(0));
                ahead_.take_apart(lines_, std::min(static_cast<std::size_t>(*count - i), kAheadLines), threads,
                                  [&](std::string_view l, long n) { return take_apart(l, n); });
            }
            const std::string& line =
                lines_.need("atom " + std::to_string(i + 1) + " of " + std::to_string(*count) + where_);
            if (out) atom(line, i == 0, frame);
        }
        ahead_.clear();
        box(lines_.need("the box line" + where_), out);
        if (out) out->data.push_back({"title", title});
        frame.finish();
        ++frames_;
        return true;
    }

    std::optional<LinePlace> place() override { return lines_.place(); }
    void go_to(const LinePlace& at, long frame) override {
        lines_.go_to(at);
        ahead_.clear();
        frames_ = frame;
    }

  private:
    // The width of the number fields, from the first atom line of the frame.
    void measure(std::string_view line) {
        width_ = 8;
        const std::size_t a = line.find('.', 20);
        if (a == std::string::npos) return;
        const std::size_t b = line.find('.', a + 1);
        if (b != std::string::npos && b - a >= 4 && b - a <= 20) width_ = b - a;
    }

    double field(std::string_view line, const Place& at, int k, const char* axis) const {
        const std::size_t first = 21 + static_cast<std::size_t>(k) * width_;
        return coordinate(at, columns(line, first, first + width_ - 1), axis);
    }

    // What an atom line says, taken apart on any thread (with the frame's
    // field width); the reading in turn uses it, or fails with its error,
    // when it gets to the line.
    struct Record {
        bool ready = false;
        double x = 0, y = 0, z = 0, v[3] = {0, 0, 0};
        int number = 0;
        NameElement::How how = NameElement::none;
        bool water = false;
        int residue_number = 0;
        std::string name, residue;
        std::exception_ptr error;
    };

    Record take_apart(std::string_view line, long number) const {
        Record r;
        r.ready = true;
        try {
            const Place at{lines_.name(), number};
            if (line.size() < 20 + 3 * width_) at.fail("atom line ends before its z coordinate");
            const std::string_view residue = trim(columns(line, 6, 10)), name = trim(columns(line, 11, 15));
            r.x = field(line, at, 0, "x");
            r.y = field(line, at, 1, "y");
            r.z = field(line, at, 2, "z");
            NameElement by_residue = element_in_residue(residue, name);
            r.number = by_residue.number;
            if (by_residue.how == NameElement::none) r.number = element_from_bare_name(name);
            if (by_residue.how != NameElement::virtual_site && r.number == 0)
                at.fail("no element in the atom name " + quoted(name) + " of residue " + quoted(residue));
            r.how = by_residue.how;
            r.water = is_water_residue(residue);
            r.name = name;
            r.residue = residue;
        } catch (const InputError&) {
            r.error = std::current_exception();
            return r;
        }
        r.residue_number = static_cast<int>(to_long(columns(line, 1, 5)).value_or(0));
        for (int k = 0; k < 3; ++k) {  // kept when the frame's first atom line has them
            const std::size_t at = 21 + static_cast<std::size_t>(3 + k) * width_;
            r.v[k] = to_double(columns(line, at, at + width_ - 1)).value_or(std::nan(""));
        }
        return r;
    }

    void atom(const std::string& line, bool first, FrameBuilder& frame) {
        if (first) measure(line);
        Record& r = ahead_.take(line, lines_.number(), [&](std::string_view l, long n) { return take_apart(l, n); });
        guesses_.count(r.how);
        if (r.how == NameElement::virtual_site) return;
        if (first) velocities_ = line.size() >= 20 + 6 * width_;
        frame.atom(r.number, r.x * kAngstromsPerNm, r.y * kAngstromsPerNm, r.z * kAngstromsPerNm, r.water);
        AtomFields& f = frame.out()->fields;
        f.names.push_back(std::move(r.name));
        f.residue_names.push_back(std::move(r.residue));
        f.residue_numbers.push_back(r.residue_number);
        if (!velocities_) return;
        static const char* kNames[] = {"vx", "vy", "vz"};
        for (int c = 0; c < 3; ++c) f.number_column(kNames[c]).push_back(r.v[c]);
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

    // Atom lines read ahead at a time, and the fewest worth reading ahead.
    static constexpr std::size_t kAheadLines = std::size_t(1) << 16, kWorthAhead = 8192;

    Lines& lines_;
    LinesAhead<Record> ahead_;  // the frame's atom lines read ahead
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
