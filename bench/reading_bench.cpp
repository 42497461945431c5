// Reading and bonds on inputs whose cost once grew faster than their size: a
// PDB file with a CONECT record after every atom (each record once rebuilt
// the look-up by serial number), and caesium atoms packed in a cube (every
// pair within bonding distance became a bond).  Reported with the time: the
// look-ups and atoms indexed per atom, and the bonds kept and left out.
// Also the bonds of a periodic box of a million atoms (diamond), with its
// cell and without, which the search across the faces must not slow down
// more than twice.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>

#include "molecule/bond_grid.h"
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

// Random carbons at a chemist's density (0.1 per cubic ångström; arg 0),
// crowded into a 5 Å cube (1), or all at one place with one atom far off
// (2): the crowded ones must cost within a few times the first.  Arg 1:
// the atoms; arg 2: the threads.
void BondsAtDensity(benchmark::State& state) {
    const long n = state.range(1);
    std::mt19937_64 rng(5);
    const double side = state.range(0) == 0 ? std::cbrt(static_cast<double>(n) / 0.1) : 5.0;
    std::uniform_real_distribution<double> u(0.0, side);
    vm::Molecule atoms;
    for (long i = 0; i < n; ++i) {
        if (state.range(0) == 2) atoms.atoms.push_back({6, 1.0, 2.0, 3.0});
        else atoms.atoms.push_back({6, u(rng), u(rng), u(rng)});
    }
    if (state.range(0) == 2) atoms.atoms.push_back({6, 100.0, 2.0, 3.0});
    std::size_t bonds = 0;
    const auto before = vm::bond_grid::pairs_examined.load();
    for (auto _ : state) {
        vm::Molecule m = atoms;
        vm::add_distance_bonds(m, vm::kDefaultBondTolerance, static_cast<unsigned>(state.range(2)));
        bonds = m.bonds.size();
    }
    state.counters["bonds"] = static_cast<double>(bonds);
    state.counters["tests/atom"] = static_cast<double>(vm::bond_grid::pairs_examined.load() - before) /
                                   static_cast<double>(atoms.atoms.size() * state.iterations());
}

// Diamond's conventional cell repeated `side` times along each vector:
// 8 side^3 carbons.
vm::Molecule diamond(int side) {
    const double a = 3.567;
    const double basis[8][3] = {{0, 0, 0},       {0, .5, .5},     {.5, 0, .5},     {.5, .5, 0},
                                {.25, .25, .25}, {.25, .75, .75}, {.75, .25, .75}, {.75, .75, .25}};
    vm::Molecule m;
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j)
            for (int k = 0; k < side; ++k)
                for (const auto& f : basis) m.atoms.push_back({6, (i + f[0]) * a, (j + f[1]) * a, (k + f[2]) * a});
    vm::Cell cell;
    for (int k = 0; k < 3; ++k) cell.vectors[k][k] = side * a;
    m.cell = cell;
    return m;
}

// Arg 0: the atoms alone (0) or in their periodic cell (1); arg 1: the
// threads.
void PeriodicBox(benchmark::State& state) {
    vm::Molecule box = diamond(50);
    if (state.range(0) == 0) box.cell.reset();
    std::size_t bonds = 0;
    const auto before = vm::bond_grid::pairs_examined.load();
    for (auto _ : state) {
        vm::Molecule m = box;
        vm::add_distance_bonds(m, vm::kDefaultBondTolerance, static_cast<unsigned>(state.range(1)));
        bonds = m.bonds.size() + m.image_bonds.size();
    }
    state.counters["atoms"] = static_cast<double>(box.atoms.size());
    state.counters["tests/atom"] = static_cast<double>(vm::bond_grid::pairs_examined.load() - before) /
                                   static_cast<double>(box.atoms.size() * state.iterations());
    state.counters["bonds"] = static_cast<double>(bonds);
}

}  // namespace

BENCHMARK(BondsAtDensity)
    ->ArgsProduct({{0, 1, 2}, {200000, 1000000}, {1, 15}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(PeriodicBox)->Args({0, 1})->Args({1, 1})->Args({0, 15})->Args({1, 15})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ConectAfterEachAtom)->Arg(10000)->Arg(40000)->Arg(80000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PackedCaesium)->Arg(6000)->Arg(12000)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
