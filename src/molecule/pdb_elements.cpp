/*
 * Reads elements out of atom names, with the residue name as context where there is one. Names are
 * first put in upper case without spaces, then looked up in fixed tables of residues and ions;
 * AutoDock types alone keep their case. The residue lookup tries water, then amino acids and
 * nucleotides, then ions, and the first group that fits decides. Two further functions work
 * without a residue, and a small tally turns the outcomes into one message.
 */
#include "molecule/pdb_elements.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "molecule/elements.h"
#include "molecule/read_pdb.h"
#include "molecule/text.h"

namespace vexil::molecule {

namespace {

// The cast matters: the cctype functions are undefined for negative values, which a plain char
// above 127 can have.
char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }
bool is_letter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool is_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Every space goes, inner ones too, so " ca " and "C A" both become "CA".
std::string upper_trimmed(std::string_view s) {
    std::string out;
    for (char c : s)
        if (c != ' ') out += upper(c);
    return out;
}

// Residues made only of H, C, N, O, S and P (and the Se of MSE and SEC),
// whose atom names start with their element's letter after any digits:
// amino acids with the protonation states and termini MD force fields name
// (AMBER's NALA and CALA, CHARMM's HSD), caps, nucleotides of RNA and DNA
// with their 5' and 3' ends.
constexpr std::array<std::string_view, 20> kAminoAcids = {
    "ALA", "ARG", "ASN", "ASP", "CYS", "GLN", "GLU", "GLY", "HIS", "ILE",
    "LEU", "LYS", "MET", "PHE", "PRO", "SER", "THR", "TRP", "TYR", "VAL"};
constexpr std::array<std::string_view, 30> kVariants = {
    "HID", "HIE", "HIP", "HSD", "HSE", "HSP", "HISD", "HISE", "HISH", "HISA", "HISB", "CYX", "CYM", "CYS2",
    "ASH", "GLH", "LYN", "LSN", "ASPH", "GLUH", "LYSH", "ARGN", "MSE", "SEC", "PYL", "ACE", "NME", "NMA",
    "NH2", "HYP"};
constexpr std::array<std::string_view, 24> kNucleotides = {
    "A",  "C",  "G",  "U",  "T",  "I",  "DA", "DC", "DG", "DT", "DU", "DI",
    "RA", "RC", "RG", "RU", "ADE", "CYT", "GUA", "THY", "URA", "URI", "N", "DN"};

template <std::size_t N>
bool among(const std::array<std::string_view, N>& list, std::string_view word) {
    return std::find(list.begin(), list.end(), word) != list.end();
}

// AMBER termini too: NALA, CALA.
bool amino_acid(std::string_view r) {
    if (among(kAminoAcids, r) || among(kVariants, r)) return true;
    // The length test allows just one terminus letter before a three-letter name: NALA is looked
    // up as ALA. Four-letter variants such as HISD have already matched whole.
    return r.size() == 4 && (r[0] == 'N' || r[0] == 'C') &&
           (among(kAminoAcids, r.substr(1)) || among(kVariants, r.substr(1)));
}

// Nucleotide ends too: DA5, RU3, A5, G3.
bool nucleotide(std::string_view r) {
    if (among(kNucleotides, r)) return true;
    // The size test comes first so that back() is not called on an empty name; DA5 is looked up as
    // DA.
    return r.size() >= 2 && (r.back() == '5' || r.back() == '3') && among(kNucleotides, r.substr(0, r.size() - 1));
}

bool standard_residue(std::string_view r) { return !r.empty() && (amino_acid(r) || nucleotide(r)); }

// Ion residues whose names are not their element's symbol.
struct IonName {
    std::string_view residue;
    int number;
};
constexpr std::array<IonName, 10> kIons = {{{"SOD", 11}, {"POT", 19}, {"CLA", 17}, {"CAL", 20}, {"CES", 55},
                                            {"LIT", 3}, {"RUB", 37}, {"MG2", 12}, {"ZN2", 30}, {"IOD", 53}}};

// The element of a monatomic ion's residue: "NA", "Na+", "CL-", "ZN2", "SOD".
int ion_element(std::string_view residue, std::string_view name) {
    std::string r = upper_trimmed(residue), n = upper_trimmed(name);
    while (!r.empty() && (r.back() == '+' || r.back() == '-')) r.pop_back();
    while (!n.empty() && (n.back() == '+' || n.back() == '-' || is_digit(n.back()))) n.pop_back();
    // The atom may repeat the residue name (SOD in SOD) or give the element (NA in SOD). ZN2 needs
    // the second way, since the atom name has lost its trailing digits. An atom C1 in a residue
    // CLA fits neither, so it is not taken for chloride.
    for (const IonName& ion : kIons)
        if (r == ion.residue && (n == r || elements::atomic_number(n) == ion.number)) return ion.number;
    // Outside the table, residue and atom must agree: CA in CA is calcium, CA in any other residue
    // is not.
    if (r.empty() || r != n) return 0;
    return elements::atomic_number(r);
}

// The names water models give their charge sites.
bool virtual_site_name(const std::string& n) {
    // These count as prefixes, so EPW and LP1 match; the names below must match whole, or M would
    // also take MG.
    for (const char* prefix : {"MW", "EP", "LP"})
        if (n.rfind(prefix, 0) == 0) return true;
    return n == "OM" || n == "M" || n == "VS" || n == "DUM";
}

}  // namespace

ResidueKind residue_kind(std::string_view residue, std::string_view name) {
    const std::string r = upper_trimmed(residue);
    if (r.empty()) return ResidueKind::other;
    if (amino_acid(r)) return ResidueKind::protein;
    if (nucleotide(r)) return ResidueKind::nucleic;
    if (is_water_residue(r)) return ResidueKind::water;
    if (ion_element(r, name) != 0) return ResidueKind::ion;
    return ResidueKind::other;
}

NameElement element_in_residue(std::string_view residue, std::string_view name) {
    const std::string r = upper_trimmed(residue), n = upper_trimmed(name);
    std::size_t first = 0;
    while (first < n.size() && is_digit(n[first])) ++first;  // "1HB", "2HD2"
    // A name that is empty or all digits stops here, so n[first] below is a real character.
    if (first == n.size()) return {};
    if (is_water_residue(r)) {
        const char c = n[first];
        if (c == 'H' || c == 'D') return {1, NameElement::residue};
        // OM begins like an oxygen but is a charge site, so it is held back for the test below; OW
        // gives 8.
        if (c == 'O' && n != "OM") return {8, NameElement::residue};
        // The charge sites of four- and five-point models, no atoms: MW, EPW,
        // LP1, OM, ...  Any other name is read by its letters, as elsewhere.
        if (virtual_site_name(n)) return {0, NameElement::virtual_site};
        return {};
    }
    if (standard_residue(r)) {
        // Tested before the switch, whose S case would make selenium a sulphur; SD in MSE still
        // gives 16.
        if ((r == "MSE" || r == "SEC") && n.compare(first, 2, "SE") == 0) return {34, NameElement::residue};
        switch (n[first]) {
            case 'H':
            case 'D': return {1, NameElement::residue};
            case 'C': return {6, NameElement::residue};
            case 'N': return {7, NameElement::residue};
            case 'O': return {8, NameElement::residue};
            case 'S': return {16, NameElement::residue};
            case 'P': return {15, NameElement::residue};
            default: return {};
        }
    }
    if (int z = ion_element(r, n)) return {z, NameElement::ion};
    return {};
}

int element_from_bare_name(std::string_view name) {
    std::string n = upper_trimmed(name);
    std::size_t first = 0;
    while (first < n.size() && is_digit(n[first])) ++first;
    n.erase(0, first);
    std::size_t letters = 0;
    while (letters < n.size() && is_letter(n[letters])) ++letters;
    if (letters == 0) return 0;
    if (letters >= 2) {
        const std::string_view two = std::string_view(n).substr(0, 2);
        // Holds for any number of letters, so CLA gives chlorine rather than carbon.
        if (two == "CL" || two == "BR") return elements::atomic_number(two);
        // FE and ZN1 have exactly two letters and are read as symbols; CA begins with C and falls
        // through to carbon.
        if (letters == 2 && std::string_view("HCNOSP").find(n[0]) == std::string_view::npos)
            if (int z = elements::atomic_number(two)) return z;
    }
    if (int z = element_symbol(n.substr(0, 1))) return z;
    // Last resort for longer names whose first letter is no element: MGA gives magnesium.
    return letters >= 2 ? elements::atomic_number(std::string_view(n).substr(0, 2)) : 0;
}

int autodock_element(std::string_view type) {
    struct Type {
        std::string_view name;
        int number;
    };
    // Letter case matters: NA is a nitrogen that accepts a hydrogen bond, Na sodium.
    static constexpr std::array<Type, 17> kTypes = {{{"A", 6}, {"NA", 7}, {"NS", 7}, {"OA", 8}, {"OS", 8},
                                                     {"SA", 16}, {"HD", 1}, {"HS", 1}, {"G0", 6}, {"G1", 6},
                                                     {"G2", 6}, {"G3", 6}, {"CG0", 6}, {"CG1", 6}, {"CG2", 6},
                                                     {"CG3", 6}, {"W", 8}}};
    // The table goes first and matches exactly, so NA is nitrogen while Na passes on to the symbol
    // lookup.
    for (const Type& t : kTypes)
        if (t.name == type) return t.number;
    return element_symbol(type);
}

void ElementGuesses::count(NameElement::How how) {
    if (how == NameElement::virtual_site) ++virtual_sites;
    else if (how == NameElement::none) ++by_name;
    else ++by_residue;
}

std::string ElementGuesses::note(std::string_view missing, std::string_view name_rule) const {
    std::string text;
    // Virtual sites stay out of this sum because they get no element. With by_residue 3 and
    // by_name 1 the text opens "4 atom records have", then gives each share; name_rule must read
    // on after its count.
    const long guessed = by_residue + by_name;
    if (guessed > 0) {
        text = std::to_string(guessed) + (guessed == 1 ? " atom record has" : " atom records have") + " no element in " +
               std::string(missing) + ": the element was taken from the atom name";
        if (by_residue > 0) text += ", " + std::to_string(by_residue) + " by the residue's atom of that name";
        if (by_name > 0) text += ", " + std::to_string(by_name) + " " + std::string(name_rule);
    }
    if (virtual_sites > 0) {
        if (!text.empty()) text += "; ";
        text += std::to_string(virtual_sites) + " virtual site" + (virtual_sites == 1 ? "" : "s") +
                " of a four-point water model (MW, EPW, ...) left out";
    }
    return text;
}

}  // namespace vexil::molecule
