// Selections on large molecules, which must stay linear in the atoms: a
// binding site in whole residues (`byres within 5 of resname LIG`) on a
// protein-like box of 10^4 to 10^6 atoms, with and without a periodic cell,
// and the plain field words beside it.  Reported per atom.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>

#include "molecule/select.h"

namespace {

namespace vm = vexil::molecule;

// Residues of eight atoms at a protein's density (one atom per 11 Å^3), a
// thousand residues a chain, B-factors from 0 to 100, and a ligand of 40
// atoms at the centre; a cubic cell around it all.
vm::Molecule protein_box(long atoms) {
    vm::Molecule m;
    const double side = std::cbrt(11.0 * static_cast<double>(atoms));
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> place(0.0, side), jitter(-2.0, 2.0), bfactor(0.0, 100.0);
    static const char* kNames[8] = {"N", "CA", "C", "O", "CB", "CG", "CD", "CE"};
    static const char* kResidues[4] = {"ALA", "LYS", "GLU", "SER"};
    vm::AtomFields& f = m.fields;
    auto& b = f.number_column("bfactor");
    for (long r = 0; 8 * r < atoms - 40; ++r) {
        const double cx = place(random), cy = place(random), cz = place(random);
        for (int k = 0; k < 8 && 8 * r + k < atoms - 40; ++k) {
            m.atoms.push_back({6, cx + jitter(random), cy + jitter(random), cz + jitter(random)});
            f.names.emplace_back(kNames[k]);
            f.residue_names.emplace_back(kResidues[r % 4]);
            f.residue_numbers.push_back(static_cast<int>(r % 1000) + 1);
            f.insertion_codes.push_back(' ');
            f.chains.push_back(std::string(1, static_cast<char>('A' + r / 1000 % 26)) + std::to_string(r / 26000));
            b.push_back(bfactor(random));
        }
    }
    for (int k = 0; k < 40; ++k) {
        m.atoms.push_back({6, side / 2 + 2 * jitter(random), side / 2 + 2 * jitter(random), side / 2 + 2 * jitter(random)});
        f.names.push_back("C" + std::to_string(k + 1));
        f.residue_names.emplace_back("LIG");
        f.residue_numbers.push_back(900);
        f.insertion_codes.push_back(' ');
        f.chains.emplace_back("L");
        b.push_back(bfactor(random));
    }
    m.cell = vm::Cell{};
    m.cell->vectors = {{{side, 0.0, 0.0}, {0.0, side, 0.0}, {0.0, 0.0, side}}};
    return m;
}

void select(benchmark::State& state, const char* text, bool cell) {
    vm::Molecule m = protein_box(state.range(0));
    if (!cell) m.cell.reset();
    const vm::Selection s(text);
    std::size_t picked = 0;
    for (auto _ : state) {
        const std::vector<bool> v = s.evaluate(m);
        picked = 0;
        for (bool x : v) picked += x;
        benchmark::DoNotOptimize(picked);
    }
    state.counters["picked"] = static_cast<double>(picked);
    // seconds an atom
    state.counters["per_atom"] = benchmark::Counter(static_cast<double>(m.atoms.size()),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

void BindingSite(benchmark::State& state) { select(state, "byres within 5 of resname LIG", false); }
void BindingSiteAcrossTheCell(benchmark::State& state) { select(state, "byres within 5 of resname LIG", true); }
void WithinOnly(benchmark::State& state) { select(state, "within 5 of resname LIG", false); }
void WholeChains(benchmark::State& state) { select(state, "bychain name CA and bfactor > 99.9", false); }
void Words(benchmark::State& state) { select(state, "protein and name C* and bfactor >= 50", false); }

}  // namespace

BENCHMARK(BindingSite)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BindingSiteAcrossTheCell)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(WithinOnly)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(WholeChains)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(Words)->Arg(1000000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
