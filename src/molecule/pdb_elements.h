// Elements from atom names, for files that give none (PDB files of MD
// packages and old tools, GRO files): by the standard residue the atom is
// in, by ion residues, and by the name alone.
#pragma once

#include <string>
#include <string_view>

namespace vexil::molecule {

// What an atom name says in its residue.
struct NameElement {
    enum How { none, residue, ion, virtual_site };
    int number = 0;  // 0 for none and virtual_site
    How how = none;
};

// In one of the 20 amino acids and their common variants (protonation
// states, termini, caps, MSE), the nucleotides and water: the element of
// that residue's atom of that name, in any justification or letter case
// ("CA" in ALA is carbon, "Hg13" in VAL hydrogen); in water, a massless
// charge site by its name (MW*, EP*, LP*, OM, M, VS, DUM) is a virtual
// site, any other name none (read by its letters).  In an ion
// residue ("CA" in CA, "SOD", "Na+"), the ion's element.  Otherwise none.
NameElement element_in_residue(std::string_view residue, std::string_view name);

// What a residue is by the tables above: one of the amino acids and their
// variants, a nucleotide, water, or a monatomic ion (which its atom's name
// tells, as in element_in_residue); any letter case.
enum class ResidueKind { other, protein, nucleic, water, ion };
ResidueKind residue_kind(std::string_view residue, std::string_view name);

// Element of a name that carries no alignment (GRO): one letter unless the
// name starts with CL or BR, or its letters are a two-letter element whose
// first letter is not one of H C N O S P ("FE", "ZN1"); 0 when none.
int element_from_bare_name(std::string_view name);

// The element of an AutoDock atom type (PDBQT): A is an aromatic carbon, NA
// and NS nitrogens, OA and OS oxygens, SA sulfur, HD and HS hydrogens, G0-G3
// and CG0-CG3 the carbons of an opened ring, W a water's oxygen; other types
// are element symbols.  0 for none.
int autodock_element(std::string_view type);

// How many atoms took their element from their names, and how: for the one
// note a reader gives.
struct ElementGuesses {
    long by_residue = 0, by_name = 0, virtual_sites = 0;

    void count(NameElement::How how);
    // Empty when nothing was guessed; `missing` says what the file lacks
    // ("element columns 77-78").
    std::string note(std::string_view missing, std::string_view name_rule) const;
};

}  // namespace vexil::molecule
