// The structure and normal modes of a Molden file: sections headed by a
// bracketed word ("[Atoms] Angs", "[FREQ]", ...), in any letter case.  The
// atoms are those of [FR-COORD] (symbol x y z in bohr), the geometry the
// modes were found at, else of [Atoms] (name number Z x y z, in ångströms
// or, headed "AU", bohr).  Each "vibration N" block of [FR-NORM-COORD] is an
// x y z line per atom: mode N becomes the per-atom vector "modeN" (columns
// modeN_x, modeN_y, modeN_z, as the file writes them), its frequency from
// [FREQ] the molecule's datum "modeN frequency".  Other sections (basis
// sets, orbitals, intensities) are passed over.  One frame.
#include <array>
#include <string>
#include <vector>

#include "molecule/elements.h"
#include "molecule/frame_source.h"

namespace vexil::molecule {

namespace {

// Bohr radius in ångströms (CODATA 2018).
constexpr double kBohr = 0.529177210903;

bool opens_section(std::string_view t) { return !t.empty() && t.front() == '['; }

// The section's word, lower case, from "[FR-COORD]" or "[Atoms] Angs".
std::string section_word(const Lines& lines, std::string_view t) {
    const std::size_t close = t.find(']');
    if (close == std::string_view::npos) lines.fail("a section heading without its ']': " + quoted(t));
    return lowercase(trim(t.substr(1, close - 1)));
}

class MoldenSource : public FrameSource {
  public:
    explicit MoldenSource(Lines& lines) : lines_(lines) {}

    bool next(Molecule* out, const ReadOptions& options) override {
        if (done_) return false;
        done_ = true;
        read_sections();
        const std::vector<Site>& sites = fr_coord_.empty() ? atoms_ : fr_coord_;
        if (sites.empty()) lines_.fail("no atoms: neither [FR-COORD] nor [Atoms] lists any");
        for (const Mode& mode : modes_)
            if (mode.vectors.size() != sites.size())
                throw InputError(lines_.name(), mode.line,
                                 "vibration " + std::to_string(mode.number) + " has " +
                                     std::to_string(mode.vectors.size()) + " atoms' vectors, but the file has " +
                                     std::to_string(sites.size()) + " atoms");
        FrameBuilder frame(out, options);
        frame.expect(static_cast<long>(sites.size()));
        std::vector<uint32_t> kept;
        for (const Site& s : sites) kept.push_back(frame.atom(s.number, s.x, s.y, s.z));
        if (Molecule* m = frame.out()) {
            for (const Mode& mode : modes_) {
                const std::string name = "mode" + std::to_string(mode.number);
                const char* axes[3] = {"_x", "_y", "_z"};
                for (int k = 0; k < 3; ++k) {
                    std::vector<double>& column = m->fields.number_column(name + axes[k]);
                    column.resize(sites.size());
                    for (std::size_t i = 0; i < sites.size(); ++i) column[i] = mode.vectors[i][k];
                }
                const std::size_t index = static_cast<std::size_t>(&mode - modes_.data());
                if (index < frequencies_.size())
                    m->data.push_back({name + " frequency", frequencies_[index]});
            }
        }
        frame.finish();
        return true;
    }

  private:
    struct Site {
        int number;
        double x, y, z;
    };
    struct Mode {
        long number = 0;
        long line = 0;
        std::vector<std::array<double, 3>> vectors;
    };

    void read_sections() {
        std::string line;
        bool any = false;
        while (lines_.next(line)) {
            const std::string_view t = trim(line);
            if (t.empty()) continue;
            if (!opens_section(t)) {
                if (!any) lines_.fail("expected a section such as [Molden Format], found " + quoted(t));
                continue;  // a section passed over
            }
            any = true;
            const std::string word = section_word(lines_, t);
            const std::string rest = lowercase(trim(t.substr(t.find(']') + 1)));
            if (word == "atoms") read_atoms(rest == "au" ? kBohr : 1.0);
            else if (word == "fr-coord") read_fr_coord();
            else if (word == "freq") read_frequencies();
            else if (word == "fr-norm-coord") read_modes();
        }
    }

    // The lines of a section up to the next heading, which is put back.
    template <class F>
    void each_line(F&& f) {
        std::string line;
        while (lines_.next(line)) {
            const std::string_view t = trim(line);
            if (t.empty()) continue;
            if (opens_section(t)) {
                lines_.unread(line);
                return;
            }
            f(t);
        }
    }

    void read_atoms(double unit) {
        atoms_.clear();
        each_line([&](std::string_view t) {
            split_words(t, words_);
            if (words_.size() < 6) lines_.fail("an atom wants name, number, Z, x, y, z: " + quoted(t));
            const std::optional<long> z = to_long(words_[2]);
            int number = z && *z >= 1 && *z <= elements::kCount ? static_cast<int>(*z) : element(lines_, words_[0]);
            atoms_.push_back({number, unit * coordinate(lines_, words_[3], "x"), unit * coordinate(lines_, words_[4], "y"),
                              unit * coordinate(lines_, words_[5], "z")});
        });
    }

    void read_fr_coord() {
        fr_coord_.clear();
        each_line([&](std::string_view t) {
            split_words(t, words_);
            if (words_.size() < 4) lines_.fail("an atom wants symbol, x, y, z (bohr): " + quoted(t));
            fr_coord_.push_back({symbol_or_number(lines_, words_[0]), kBohr * coordinate(lines_, words_[1], "x"),
                                 kBohr * coordinate(lines_, words_[2], "y"), kBohr * coordinate(lines_, words_[3], "z")});
        });
    }

    void read_frequencies() {
        frequencies_.clear();
        each_line([&](std::string_view t) {
            if (!to_double(t)) lines_.fail("a frequency wants one number: " + quoted(t));
            frequencies_.emplace_back(t);
        });
    }

    void read_modes() {
        modes_.clear();
        each_line([&](std::string_view t) {
            split_words(t, words_);
            if (lowercase(words_[0]) == "vibration") {
                const std::optional<long> n = words_.size() == 2 ? to_long(words_[1]) : std::nullopt;
                if (!n || *n < 1) lines_.fail("expected 'vibration N', N from 1, found " + quoted(t));
                for (const Mode& m : modes_)
                    if (m.number == *n) lines_.fail("vibration " + std::to_string(*n) + " given twice");
                modes_.push_back({*n, lines_.number(), {}});
                return;
            }
            if (modes_.empty()) lines_.fail("expected 'vibration 1' before the vectors, found " + quoted(t));
            if (words_.size() != 3) lines_.fail("a mode's vector wants x, y, z: " + quoted(t));
            modes_.back().vectors.push_back({coordinate(lines_, words_[0], "x"), coordinate(lines_, words_[1], "y"),
                                             coordinate(lines_, words_[2], "z")});
        });
    }

    Lines& lines_;
    bool done_ = false;
    std::vector<std::string_view> words_;
    std::vector<Site> atoms_, fr_coord_;
    std::vector<std::string> frequencies_;
    std::vector<Mode> modes_;
};

}  // namespace

std::unique_ptr<FrameSource> molden_source(Lines& lines) { return std::make_unique<MoldenSource>(lines); }

}  // namespace vexil::molecule
