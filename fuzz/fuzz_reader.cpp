// One molecule reader through its public interface, FrameReader: built once
// per format, with -DVEXIL_FUZZ_FORMAT=xyz (pdb, mol, coo, vasp, lammps_dump,
// lammps_data, psf, prmtop).  The input is
// the file.  Every frame is read, then read again alternating with skips,
// leaving hydrogens and waters out, on two threads; each frame read must be
// a molecule the rest of the program may trust, and small ones get their
// distance bonds too.
#include <cstdlib>
#include <sstream>

#include "molecule/bonds.h"
#include "molecule/cell.h"
#include "molecule/read.h"

namespace {

using vexil::molecule::Format;
using vexil::molecule::Molecule;

constexpr long kFrames = 1000;          // enough to walk any small input
constexpr size_t kBondedAtoms = 4000;  // bonds by distance below this

void check(const Molecule& m) {
    for (const auto& a : m.atoms)
        if (a.number < 1 || a.number > 118) std::abort();
    for (const auto& b : m.bonds)
        if (!(b.a < b.b && b.b < m.atoms.size())) std::abort();
    for (const auto& b : m.image_bonds)
        if (!(b.a <= b.b && b.b < m.atoms.size())) std::abort();
    if (!m.bonds_listed.empty() && m.bonds_listed.size() != m.atoms.size()) std::abort();
}

void read_all(const std::string& text, const vexil::molecule::ReadOptions& options, bool skip_some) {
    std::istringstream in(text);
    try {
        vexil::molecule::FrameReader reader(in, "fuzz", Format::VEXIL_FUZZ_FORMAT, options);
        Molecule m;
        for (long f = 0; f < kFrames; ++f) {
            if (skip_some && f % 2 == 1) {
                if (!reader.skip()) break;
                continue;
            }
            if (!reader.next(m)) break;
            check(m);
            if (m.atoms.size() < kBondedAtoms) {
                // a cell the command would refuse is left aside, as the command does
                if (m.cell && vexil::molecule::periodic_problem(m, vexil::molecule::kDefaultBondTolerance))
                    m.cell.reset();
                vexil::molecule::add_distance_bonds(m, vexil::molecule::kDefaultBondTolerance, options.threads);
                check(m);
            }
        }
    } catch (const vexil::molecule::InputError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    read_all(text, {}, false);
    vexil::molecule::ReadOptions left_out;
    left_out.no_hydrogens = true;
    left_out.no_water = true;
    left_out.threads = 2;
    read_all(text, left_out, true);
    return 0;
}
