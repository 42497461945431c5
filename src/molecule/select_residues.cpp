// The selection words that see residues: byres, bychain, and the classes
// of residue the PDB reader's tables name (protein, nucleic, ...).
#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "molecule/pdb_elements.h"
#include "molecule/select_node.h"
#include "molecule/text.h"

namespace vexil::molecule {

namespace {

template <class T>
const T* entry(const std::vector<T>& column, std::size_t i) {
    return i < column.size() ? &column[i] : nullptr;
}

// The atoms of a group with a selected atom; `key(i)` names atom i's group,
// `same(i, j)` says whether two atoms share it.  Neighbours in the file
// mostly do: a key is made and looked up only where the group changes.
template <class Key, class Same>
std::vector<bool> whole_groups(std::size_t n, const std::vector<bool>& selected, Key&& key, Same&& same) {
    std::vector<uint32_t> group(n);
    std::unordered_map<std::string, uint32_t> ids;
    std::string k;
    uint32_t id = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (i == 0 || !same(i - 1, i)) {
            key(i, k);
            id = ids.try_emplace(k, static_cast<uint32_t>(ids.size())).first->second;
        }
        group[i] = id;
    }
    std::vector<bool> picked(ids.size(), false), out(n);
    for (std::size_t i = 0; i < n; ++i)
        if (selected[i]) picked[group[i]] = true;
    for (std::size_t i = 0; i < n; ++i) out[i] = picked[group[i]];
    return out;
}

bool among(std::string_view name, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The main chain: the peptide's and the sugar-phosphate's (old files write
// ' as *).
bool backbone_name(ResidueKind kind, std::string_view name) {
    if (kind == ResidueKind::protein) return among(name, {"N", "CA", "C", "O", "OXT"});
    if (kind != ResidueKind::nucleic) return false;
    return among(name, {"P", "OP1", "OP2", "OP3", "O1P", "O2P", "O3P", "O5'", "C5'", "C4'", "C3'", "O3'", "O5*",
                        "C5*", "C4*", "C3*", "O3*"});
}

// Hydrogens on the backbone's N and CA, which belong to no side chain.
bool backbone_hydrogen(std::string_view name) {
    return among(name, {"H", "HN", "H1", "H2", "H3", "1H", "2H", "3H", "HT1", "HT2", "HT3", "HA", "HA2", "HA3", "1HA",
                        "2HA", "HXT"});
}

}  // namespace

std::vector<bool> whole_residues(const Molecule& m, const std::vector<bool>& selected) {
    const AtomFields& f = m.fields;
    const std::size_t n = m.atoms.size();
    if (f.residue_names.size() != n && f.residue_numbers.size() != n) return selected;
    auto key = [&](std::size_t i, std::string& k) {
        k.clear();
        if (const auto* c = entry(f.chains, i)) k += trim(*c);
        k += '\x1f';
        if (const auto* r = entry(f.residue_names, i)) k += trim(*r);
        k += '\x1f';
        if (const auto* r = entry(f.residue_numbers, i)) k += std::to_string(*r);
        k += '\x1f';
        if (const auto* c = entry(f.insertion_codes, i)) k += *c;
    };
    auto same = [&](std::size_t i, std::size_t j) {
        auto equal = [&](const auto& column) { return column.empty() || column[i] == column[j]; };
        return equal(f.residue_numbers) && equal(f.insertion_codes) && equal(f.residue_names) && equal(f.chains);
    };
    return whole_groups(n, selected, key, same);
}

std::vector<bool> whole_chains(const Molecule& m, const std::vector<bool>& selected) {
    const std::size_t n = m.atoms.size();
    if (m.fields.chains.size() != n) return selected;
    const auto& chains = m.fields.chains;
    return whole_groups(
        n, selected, [&](std::size_t i, std::string& k) { k = trim(chains[i]); },
        [&](std::size_t i, std::size_t j) { return chains[i] == chains[j]; });
}

std::vector<bool> residue_class(Selection::Node::Kind kind, const Molecule& m) {
    using Node = Selection::Node;
    const AtomFields& f = m.fields;
    const std::size_t n = m.atoms.size();
    std::vector<bool> out(n, false);
    if (f.residue_names.size() != n) return out;
    const bool named = f.names.size() == n;
    // An amino acid, a nucleotide or water is so whatever its atoms' names:
    // known for a run of atoms of one residue name.
    std::string_view last;
    ResidueKind known = ResidueKind::other;
    for (std::size_t i = 0; i < n; ++i) {
        const std::string_view residue = trim(f.residue_names[i]);
        // an ion's residue is named after its atom where the file names none
        const std::string_view name = named ? trim(f.names[i]) : residue;
        const bool kept = i > 0 && residue == last && known != ResidueKind::other && known != ResidueKind::ion;
        const ResidueKind r = kept ? known : residue_kind(residue, name);
        last = residue;
        known = r;
        switch (kind) {
            case Node::Protein: out[i] = r == ResidueKind::protein; break;
            case Node::Nucleic: out[i] = r == ResidueKind::nucleic; break;
            case Node::Ligand: out[i] = r == ResidueKind::other && !residue.empty(); break;
            case Node::Backbone: out[i] = named && backbone_name(r, name); break;
            case Node::Sidechain:
                out[i] = named && r == ResidueKind::protein && !backbone_name(r, name) && !backbone_hydrogen(name);
                break;
            default: break;
        }
    }
    return out;
}

}  // namespace vexil::molecule
