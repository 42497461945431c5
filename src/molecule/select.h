// The selection language every option that picks atoms takes:
//
//   all | none | hydrogen | water
//   protein | nucleic | backbone | sidechain | ligand     by residue tables
//   index 1-10,15        atoms by their place in the file, counted from 1
//   element Fe,Cu        by symbol, in any letter case, or atomic number
//   name CA,CB | resname HEM | chain A,B     as the file writes them; * and
//                        ? are wildcards unless the word is quoted ("C1*")
//   resid 10-20,25       residue numbers (negative ones too: -5--1)
//   resid 10 to 20       a range of any of the numbers below, ends included
//   bfactor > 50         x, y, z, index, resid or a numeric column of the
//                        file, against a number: < <= > >= == !=
//   within 5 of SEL      atoms at most 5 Å from an atom of SEL (and from
//                        its images, when the molecule has a periodic cell)
//   byres SEL | same residue as SEL     the whole residues of SEL's atoms
//   bychain SEL | same chain as SEL     the whole chains
//   not SEL | SEL and SEL | SEL or SEL | ( SEL )
//
// `not`, `within D of`, `byres` and `bychain` bind tightest, then `and`,
// then `or`.  Words are parsed once into a tree and evaluated per frame.
#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "molecule/molecule.h"

namespace vexil::molecule {

// A selection that cannot be parsed: `what` says why, `at` and `length`
// mark the word at fault in the text (at == text size: its end).
struct SelectionError : std::runtime_error {
    SelectionError(const std::string& what, std::size_t at, std::size_t length)
        : std::runtime_error(what), at(at), length(length) {}
    std::size_t at, length;
};

// The text with a line of carets under the word at fault, each line
// indented by two blanks, for the message after the error's own words.
std::string point_at(std::string_view text, const SelectionError& e);

class Selection {
  public:
    struct Node;
    // Throws SelectionError.
    explicit Selection(std::string_view text);
    ~Selection();
    Selection(Selection&&) noexcept;
    Selection& operator=(Selection&&) noexcept;

    // One entry per atom of `m`: true where it is selected.  An atom whose
    // file says nothing of a field (no names, no chains) matches no value
    // of it.  `water` is a water residue name where the file gives residue
    // names, else an oxygen bonded to exactly two hydrogens and nothing
    // else, with those hydrogens.
    std::vector<bool> evaluate(const Molecule& m) const;
    const std::string& text() const { return text_; }
    // Whether the answer may depend on the bonds (`water` without residue
    // names): the caller finds them first.
    bool reads_bonds() const;

  private:
    std::string text_;
    std::unique_ptr<Node> root_;
};

// Where the selection of a rule "SEL=VALUE" ends: at its last '=' outside
// quotes (so "bfactor >= 50=red" colours by "bfactor >= 50"); npos when
// there is none.
std::size_t selection_end(std::string_view rule);

// Keeps the atoms of `m` where `keep` is true, with their fields, and the
// bonds between two kept atoms, renumbered.
void keep_atoms(Molecule& m, const std::vector<bool>& keep);

// The atoms of `m` at most `distance` Å from a selected one (the selected
// among them), on a grid: time linear in the atom count.  Across a
// periodic cell of `m`, the selected atoms' images count too.
std::vector<bool> within(const Molecule& m, const std::vector<bool>& selected, double distance);

}  // namespace vexil::molecule
