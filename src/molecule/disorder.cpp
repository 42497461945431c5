/*
 * Reduces a molecule with disordered sites to the atoms that are to be drawn. resolve_disorder
 * marks the atoms in `keep`, first by disorder group and then by merging the sites that sites_of
 * finds, so atoms of a group left out take no part in a merge. Nothing is removed while marking:
 * all indices stay those of the file's atoms until keep_atoms runs, and the shared sites are
 * renumbered to match. In split mode the shares travel as text in a column, written by shares_text
 * and read back by site_shares.
 */
#include "molecule/disorder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "molecule/elements.h"
#include "molecule/select.h"

namespace vexil::molecule {

namespace {

constexpr std::size_t kMostOnASite = 64;

// "29:0.5 79:0.5": atomic numbers and shares, largest first.
std::string shares_text(const std::vector<std::pair<int, double>>& shares) {
    // Seventeen significant digits let a double survive the trip through text unchanged.
    std::string out;
    for (const auto& [z, share] : shares) {
        char part[40];
        std::snprintf(part, sizeof part, "%s%d:%.17g", out.empty() ? "" : " ", z, share);
        out += part;
    }
    return out;
}

// The atoms within kSiteReach of each other, as groups of indices in atom
// order; atoms alone are left out.
std::vector<std::vector<uint32_t>> sites_of(const Molecule& m) {
    // Grouping is transitive: atoms at x = 0, 0.008 and 0.016 form one site, although the outer
    // two are further apart than kSiteReach. Atoms with a coordinate that is not finite stay their
    // own root, so they join no site; NaN would also break the ordering that std::sort needs.
    const std::size_t n = m.atoms.size();
    std::vector<uint32_t> order;  // the atoms with finite coordinates, by x
    order.reserve(n);
    for (uint32_t i = 0; i < n; ++i)
        if (std::isfinite(m.atoms[i].x) && std::isfinite(m.atoms[i].y) && std::isfinite(m.atoms[i].z)) order.push_back(i);
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        return m.atoms[a].x != m.atoms[b].x ? m.atoms[a].x < m.atoms[b].x : a < b;
    });
    // union of the pairs within reach, found along x
    std::vector<uint32_t> root(n);
    for (uint32_t i = 0; i < n; ++i) root[i] = i;
    auto find = [&](uint32_t i) {
        while (root[i] != i) i = root[i] = root[root[i]];
        return i;
    };
    for (std::size_t k = 0; k < order.size(); ++k) {
        const Atom& a = m.atoms[order[k]];
        // no real site holds more atoms than this: a pile of absurd input stays linear
        const std::size_t last = std::min(order.size(), k + 1 + kMostOnASite);
        // The order is ascending in x, so the first atom beyond reach in x alone ends the scan.
        for (std::size_t l = k + 1; l < last && m.atoms[order[l]].x - a.x <= kSiteReach; ++l) {
            const Atom& b = m.atoms[order[l]];
            if (std::hypot(a.x - b.x, a.y - b.y, a.z - b.z) <= kSiteReach) {
                const uint32_t p = find(order[k]), q = find(order[l]);
                // The smaller index always becomes the root, so the root of a site is its lowest
                // atom. The loop below relies on this: it meets each root before the other members
                // and can list it first, which keeps a site in atom order.
                root[std::max(p, q)] = std::min(p, q);
            }
        }
    }
    std::vector<std::vector<uint32_t>> sites;
    std::vector<int64_t> site_of(n, -1);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t r = find(i);
        if (r == i) continue;
        if (site_of[r] < 0) {
            site_of[r] = static_cast<int64_t>(sites.size());
            sites.push_back({r});
        }
        sites[site_of[r]].push_back(i);
    }
    return sites;
}

}  // namespace

std::vector<std::pair<int, double>> site_shares(std::string_view text) {
    std::vector<std::pair<int, double>> out;
    std::string word;
    std::istringstream in{std::string(text)};
    while (in >> word) {
        // A word without a colon is skipped, and empty text gives an empty list. "29:0.5 79:0.5"
        // gives the pairs (29, 0.5) and (79, 0.5).
        const std::size_t colon = word.find(':');
        if (colon == std::string::npos) continue;
        out.push_back({std::atoi(word.substr(0, colon).c_str()), std::atof(word.substr(colon + 1).c_str())});
    }
    return out;
}

Disorder resolve_disorder(Molecule& m, DisorderMode mode, int group) {
    Disorder d;
    const std::size_t n = m.atoms.size();
    std::vector<bool> keep(n, true);
    // disorder groups: the one asked for, and the atoms of none
    if (const std::vector<double>* groups = m.fields.find_number("disorder_group"); groups && mode != DisorderMode::all)
        for (std::size_t i = 0; i < n; ++i) {
            const int g = static_cast<int>((*groups)[i]);
            if (g == 0 || g == group) continue;
            keep[i] = false;
            if (std::find(d.groups_left.begin(), d.groups_left.end(), g) == d.groups_left.end()) d.groups_left.push_back(g);
        }
    std::sort(d.groups_left.begin(), d.groups_left.end());
    const std::vector<double>* occupancy = m.fields.find_number("occupancy");
    // A NaN occupancy is not below 1, so it counts as whole here.
    if (occupancy && std::find_if(occupancy->begin(), occupancy->end(), [](double v) { return v < 1.0; }) == occupancy->end())
        occupancy = nullptr;  // every atom whole: no site is shared
    std::vector<std::string> named;  // the first kinds of mixed site, for the note
    bool more = false;
    if (occupancy && mode != DisorderMode::all)
        for (const auto& site : sites_of(m)) {
            std::vector<uint32_t> in;
            for (uint32_t i : site)
                if (keep[i]) in.push_back(i);
            // Choosing a disorder group may already have left a single atom on the site, and then
            // there is nothing to merge.
            if (in.size() < 2) continue;
            bool partial = false;
            for (uint32_t i : in) partial = partial || (*occupancy)[i] < 1.0;
            if (!partial) continue;  // atoms in one place, each whole: as the file has them
            uint32_t best = in[0];
            for (uint32_t i : in)
                if ((*occupancy)[i] > (*occupancy)[best]) best = i;
            SharedSite shared{best, {}};
            for (uint32_t i : in) {
                if (i != best) keep[i] = false;
                // Shares are added up by species, while `best` is chosen by the occupancy of
                // single atoms. With 29 at 0.3, 79 at 0.5 and 79 at 0.2, the second atom is kept
                // and the shares become 79:0.7 and 29:0.3.
                auto it = std::find_if(shared.shares.begin(), shared.shares.end(),
                                       [&](const auto& s) { return s.first == m.atoms[i].number; });
                if (it == shared.shares.end()) shared.shares.push_back({m.atoms[i].number, (*occupancy)[i]});
                else it->second += (*occupancy)[i];
            }
            // The surplus atoms are already marked as dropped at this point; the site is merely
            // not recorded as mixed.
            if (shared.shares.size() < 2) continue;  // one species over several places of a site
            // A stable sort keeps equal shares in the order in which their species appear in the
            // file.
            std::stable_sort(shared.shares.begin(), shared.shares.end(),
                             [](const auto& a, const auto& b) { return a.second > b.second; });
            ++d.mixed;
            {
                std::string text;
                for (const auto& [z, share] : shared.shares) {
                    char part[32];
                    std::snprintf(part, sizeof part, "%s%s %.3g", text.empty() ? "" : "/",
                                  std::string(elements::symbol(z)).c_str(), share);
                    text += part;
                }
                if (!m.fields.names.empty()) text += " (" + m.fields.names[best] + ")";
                // each kind of site once, the first few
                if (named.size() < 4 && std::find(named.begin(), named.end(), text) == named.end()) named.push_back(text);
                else if (named.size() >= 4) more = true;
            }
            d.shared.push_back(std::move(shared));
        }
    for (bool k : keep) d.dropped += !k;
    // Leaving here loses no report: a mixed site drops at least one atom, and so does a group left
    // out.
    if (d.dropped == 0) return d;
    if (mode == DisorderMode::split && !d.shared.empty()) {
        // This must come before the renumbering and keep_atoms: the column gets one row for each
        // atom still present, and site.atom is still an index into that full list.
        std::vector<std::string>& parts = m.fields.text_column(kSiteShares);
        parts.resize(n);
        for (const SharedSite& site : d.shared) parts[site.atom] = shares_text(site.shares);
    }
    // the shared sites' atoms counted again after those before them leave
    std::vector<uint32_t> renumber(n);
    uint32_t next = 0;
    // Keeping the first and third of three atoms gives 0, UINT32_MAX, 1. The atom of a shared site
    // is always a kept one, so the marker never reaches d.shared.
    for (std::size_t i = 0; i < n; ++i) renumber[i] = keep[i] ? next++ : UINT32_MAX;
    for (SharedSite& s : d.shared) s.atom = renumber[s.atom];
    keep_atoms(m, keep);
    if (d.mixed > 0) {
        d.note = std::to_string(d.mixed) + " site" + (d.mixed > 1 ? "s" : "") + " shared by species drawn as " +
                 (mode == DisorderMode::split ? "parts by occupancy" : "the largest share") + ": ";
        for (std::size_t k = 0; k < named.size(); ++k) d.note += (k ? ", " : "") + named[k];
        if (more) d.note += ", ...";
        d.note += " (--disorder all draws every atom)";
    }
    if (!d.groups_left.empty()) {
        if (!d.note.empty()) d.note += "; ";
        d.note += "disorder group " + std::to_string(group) + " drawn, group";
        d.note += d.groups_left.size() > 1 ? "s" : "";
        for (std::size_t k = 0; k < d.groups_left.size(); ++k) d.note += (k ? ", " : " ") + std::to_string(d.groups_left[k]);
        d.note += " left out (--disorder-group N)";
    }
    return d;
}

}  // namespace vexil::molecule
