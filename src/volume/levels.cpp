/*
 * Sums the weights of a grid's values, |f| or f^2, to go from a share of the sum to a level and
 * back, each value counting as an equal volume.
 */
#include "volume/levels.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace vexil::volume {

namespace {

double weight(double v, bool squared) { return squared ? v * v : std::fabs(v); }

}  // namespace

double enclosing_level(const Grid& g, double share, bool squared) {
    std::vector<float> a(g.values.size());
    for (std::size_t i = 0; i < a.size(); ++i) a[i] = std::fabs(g.values[i]);
    std::sort(a.begin(), a.end(), std::greater<float>());
    double total = 0.0;
    for (float v : a) total += weight(v, squared);
    if (!(total > 0.0)) return 0.0;
    const double want = share * total;
    double sum = 0.0;
    for (float v : a) {
        // For 4, -3, 2, 1 and a share of 0.5 the sum has to reach 5: 4 falls short, 7 does not,
        // and the level is 3. enclosed_share() at 3 then gives 0.7.
        sum += weight(v, squared);
        if (sum >= want) return v;
    }
    return a.back();
}

double enclosed_share(const Grid& g, double level, bool squared) {
    double total = 0.0, in = 0.0;
    for (float v : g.values) {
        const double w = weight(v, squared);
        total += w;
        if (std::fabs(v) >= level) in += w;
    }
    return total > 0.0 ? in / total : 0.0;
}

}  // namespace vexil::volume
