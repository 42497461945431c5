// Disorder in a crystal's sites: atoms of one frame within kSiteReach of each
// other are one site; a site that several species share by their occupancies
// is drawn as one atom, and of disorder groups one is drawn.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "molecule/molecule.h"

namespace vexil::molecule {

inline constexpr double kSiteReach = 0.01;  // ångströms

// majority: a shared site's atom of the largest occupancy (ties: the first
// listed); split: that atom too, the site's species and shares kept for
// drawing it in parts; all: every atom as the file gives it.
enum class DisorderMode { majority, split, all };

// One shared site as drawn: its atom, and each species' share, largest first.
struct SharedSite {
    uint32_t atom;
    std::vector<std::pair<int, double>> shares;  // atomic number, occupancy
};

// split: the text column of each drawn atom's shares of its site, "29:0.5
// 79:0.5" (empty for an atom alone); site_shares reads it.
inline constexpr const char* kSiteShares = "site_shares";
std::vector<std::pair<int, double>> site_shares(std::string_view text);

struct Disorder {
    std::size_t mixed = 0;    // sites of more than one species made one atom
    std::size_t dropped = 0;  // atoms left out: other species, other groups
    std::vector<SharedSite> shared;  // the mixed sites, by their atoms after the change
    std::vector<int> groups_left;    // disorder groups left out
    std::string note;         // what was done, for the user; empty: nothing
};

// Makes each shared site one atom and keeps the atoms of disorder group
// `group` (and those of none), by the file's "occupancy" and
// "disorder_group" columns: atoms without an occupancy below 1 on a shared
// site are left as they are.  Bonds are found afterwards.
Disorder resolve_disorder(Molecule& m, DisorderMode mode, int group);

}  // namespace vexil::molecule
