// CHARMM's and NAMD's PSF topology, read for its atoms and bonds: "PSF" and
// its flags, the titles ("N !NTITLE"), "N !NATOM" then per atom its id,
// segment, residue number, residue name, atom name, type, charge and mass
// (words, as the extended format also writes them), then "N !NBOND" and the
// bonded pairs, four to a line.  Elements come from the mass, else from the
// name in its residue.  The atoms are at the origin: the positions come from
// a trajectory.
#include "molecule/frame_source.h"
#include "molecule/masses.h"
#include "molecule/pdb_elements.h"
#include "molecule/read_pdb.h"

namespace vexil::molecule {

namespace {

class PsfSource : public FrameSource {
  public:
    explicit PsfSource(Lines& lines) : lines_(lines) {}

    bool next(Molecule* out, const ReadOptions& options) override {
        if (done_) return false;
        done_ = true;
        std::string line;
        if (!lines_.next(line) || trim(line).rfind("PSF", 0) != 0) lines_.fail("not a PSF file: it does not start with PSF");
        const long atoms = count("!NATOM");
        FrameBuilder frame(out, options);
        frame.expect(atoms);
        std::vector<std::string_view> w;
        for (long i = 0; i < atoms; ++i) {
            split_words(lines_.need("atom " + std::to_string(i + 1) + " of " + std::to_string(atoms)), w);
            if (w.size() < 8) lines_.fail("expected id, segment, residue, residue name, name, type, charge and mass");
            const std::string_view residue = w[3], name = w[4];
            int z = element_of_mass(to_double(w[7]).value_or(0));
            if (z == 0) {
                const NameElement by_residue = element_in_residue(residue, name);
                z = by_residue.how == NameElement::none ? element_from_bare_name(name) : by_residue.number;
            }
            if (z == 0 && !options.positions_only) lines_.fail("no element for atom " + quoted(name) + " of mass " + std::string(w[7]));
            frame.atom(z, 0, 0, 0, is_water_residue(residue));
            if (!out) continue;
            AtomFields& f = out->fields;
            f.chains.emplace_back(w[1]);
            f.residue_numbers.push_back(static_cast<int>(to_long(w[2]).value_or(0)));
            f.residue_names.emplace_back(residue);
            f.names.emplace_back(name);
            f.text_column("type").emplace_back(w[5]);
            f.number_column("partial_charge").push_back(to_double(w[6]).value_or(0));
        }
        const long bonds = count("!NBOND");
        std::vector<long> ends;
        while (static_cast<long>(ends.size()) < 2 * bonds) {
            split_words(lines_.need("the bonds"), w);
            for (auto word : w) {
                const auto v = to_long(word);
                if (!v || *v < 1 || *v > atoms) lines_.fail("a bond's atom " + quoted(word) + " is not an atom of the file");
                ends.push_back(*v - 1);
            }
        }
        for (long b = 0; b < bonds; ++b)
            frame.bond(frame.kept(static_cast<std::size_t>(ends[2 * b])), frame.kept(static_cast<std::size_t>(ends[2 * b + 1])));
        frame.finish();
        return true;
    }

  private:
    // The count on the line that carries `tag`, after passing over the lines before it.
    long count(const char* tag) {
        std::string line;
        while (lines_.next(line)) {
            if (line.find(tag) == std::string::npos) continue;
            std::vector<std::string_view> w;
            split_words(line, w);
            const auto n = w.empty() ? std::nullopt : to_long(w[0]);
            if (!n || *n < 0) lines_.fail(std::string("expected a count before ") + tag);
            return *n;
        }
        lines_.fail_after(std::string("the file has no ") + tag + " section");
    }

    Lines& lines_;
    bool done_ = false;
};

}  // namespace

std::unique_ptr<FrameSource> psf_source(Lines& lines) { return std::make_unique<PsfSource>(lines); }

}  // namespace vexil::molecule
