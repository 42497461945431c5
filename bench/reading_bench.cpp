// Reading and bonds on inputs whose cost once grew faster than their size: a
// PDB file with a CONECT record after every atom (each record once rebuilt
// the look-up by serial number), and caesium atoms packed in a cube (every
// pair within bonding distance became a bond).  Reported with the time: the
// look-ups and atoms indexed per atom, and the bonds kept and left out.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <sstream>
#include <string>

#include "molecule/bonds.h"
#include "molecule/read.h"

namespace {

namespace vm = vexil::molecule;

std::string conect_after_each_atom(long atoms) {
    std::string text;
    char line[96];
    for (long s = 1; s <= atoms; ++s) {
        std::snprintf(line, sizeof line, "ATOM  %5ld  C   GLY A%4ld    %8.3f%8.3f%8.3f  1.00  0.00           C\n", s % 100000,
                      s % 10000, 1.5 * static_cast<double>(s % 100), 1.5 * static_cast<double>(s / 100 % 100),
                      1.5 * static_cast<double>(s / 10000));
        text += line;
        std::snprintf(line, sizeof line, "CONECT%5ld99999\n", s % 100000);  // an atom not there
        text += line;
    }
    return text;
}

void ConectAfterEachAtom(benchmark::State& state) {
    const long atoms = state.range(0);
    const std::string text = conect_after_each_atom(atoms);
    vm::ReadWork work;
    for (auto _ : state) {
        std::istringstream in(text);
        vm::ReadOptions options;
        options.work = &work;
        benchmark::DoNotOptimize(vm::read_frame(in, "bench.pdb", vm::Format::pdb, 0, options));
    }
    const double per_atom = static_cast<double>(atoms) * static_cast<double>(state.iterations());
    state.counters["indexed/atom"] = static_cast<double>(work.serials_indexed) / per_atom;
    state.counters["lookups/atom"] = static_cast<double>(work.serial_lookups) / per_atom;
}

void PackedCaesium(benchmark::State& state) {
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> u(0.0, 10.0);
    vm::Molecule packed;
    for (long i = 0; i < state.range(0); ++i) packed.atoms.push_back({55, u(rng), u(rng), u(rng)});
    std::size_t dropped = 0, bonds = 0;
    for (auto _ : state) {
        vm::Molecule m = packed;
        dropped = vm::add_distance_bonds(m, vm::kDefaultBondTolerance, 0);
        bonds = m.bonds.size();
    }
    state.counters["bonds"] = static_cast<double>(bonds);
    state.counters["left out"] = static_cast<double>(dropped);
}

}  // namespace

BENCHMARK(ConectAfterEachAtom)->Arg(10000)->Arg(40000)->Arg(80000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PackedCaesium)->Arg(6000)->Arg(12000)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
