/*
 * Scores each cut between neighbouring bins by a sweep from either end and keeps the cheapest;
 * stays_leaf then weighs that Choice against leaving a small range whole.
 */
#include "render/accel/bvh_bins.h"

namespace vexil::render::tree_build {

Choice choose(const Binning& how, const Bin* bins, uint64_t n) {
    Choice c;
    if (!how.binned) return c;
    Bin all;
    for (int b = 0; b < kBins; ++b) all.add_box(bins[b].lo, bins[b].hi);
    // Set before half_area is asked, which gives 0 for a count of 0.
    all.count = n;
    c.whole = all.half_area();
    for (int b = 0; b < kBins; ++b) c.weight += bins[b].weight;
    // Costs of cutting after bin b: area x weight of both sides.
    double right_cost[kBins];
    Bin acc;
    for (int b = kBins - 1; b > 0; --b) {
        acc.add_bin(bins[b]);
        right_cost[b] = acc.half_area() * static_cast<double>(acc.weight);
    }
    acc = Bin();
    for (int b = 0; b < kBins - 1; ++b) {
        acc.add_bin(bins[b]);
        // A cut with every entry on one side would not divide the range.
        if (acc.count == 0 || acc.count == n) continue;
        const double cost = acc.half_area() * static_cast<double>(acc.weight) + right_cost[b + 1];
        if (cost < c.cost) {
            c.cost = cost;
            c.bin = b;
        }
    }
    for (int b = 0; b <= c.bin; ++b) c.left_count += bins[b].count;
    return c;
}

bool stays_leaf(const Choice& c, uint64_t n) {
    // With weight 6, whole 10 and cost 52, splitting costs 1 + 5.2 = 6.2, so the range stays a
    // leaf.
    return n <= kMaxLeaf &&
           (c.bin < 0 || (c.whole > 0.0 && 1.0 + c.cost / c.whole >= static_cast<double>(c.weight)));
}

}  // namespace vexil::render::tree_build
