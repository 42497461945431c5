/*
 * Turns an atomic mass into an atomic number by scanning a table of standard weights whose index 0
 * is hydrogen.
 */
#include "molecule/masses.h"

#include <cmath>

namespace vexil::molecule {

namespace {

// Standard atomic weights of hydrogen to radon (the mass number of the most
// stable isotope for those without one).
constexpr double kWeights[] = {
    1.008,   4.0026,  6.94,    9.0122,  10.81,   12.011,  14.007,  15.999,  18.998,  20.180,  // 1-10
    22.990,  24.305,  26.982,  28.085,  30.974,  32.06,   35.45,   39.948,  39.098,  40.078,  // 11-20
    44.956,  47.867,  50.942,  51.996,  54.938,  55.845,  58.933,  58.693,  63.546,  65.38,   // 21-30
    69.723,  72.630,  74.922,  78.971,  79.904,  83.798,  85.468,  87.62,   88.906,  91.224,  // 31-40
    92.906,  95.95,   98.0,    101.07,  102.91,  106.42,  107.87,  112.41,  114.82,  118.71,  // 41-50
    121.76,  127.60,  126.90,  131.29,  132.91,  137.33,  138.91,  140.12,  140.91,  144.24,  // 51-60
    145.0,   150.36,  151.96,  157.25,  158.93,  162.50,  164.93,  167.26,  168.93,  173.05,  // 61-70
    174.97,  178.49,  180.95,  183.84,  186.21,  190.23,  192.22,  195.08,  196.97,  200.59,  // 71-80
    204.38,  207.2,   208.98,  209.0,   210.0,   222.0,                                        // 81-86
};

}  // namespace

int element_of_mass(double mass) {
    int best = 0;
    // Starting at the tolerance makes one comparison do both jobs: a mass too far from every
    // weight, or NaN, never passes it and best stays 0. For 58.8, cobalt passes (off by 0.133),
    // then nickel is nearer (0.107), so the answer is 28.
    double nearest = kMassTolerance;
    // The whole table is scanned because weights do not always rise with z: argon's 39.948 comes
    // before potassium's 39.098.
    for (int z = 1; z <= static_cast<int>(sizeof kWeights / sizeof kWeights[0]); ++z) {
        const double d = std::fabs(kWeights[z - 1] - mass);
        if (d <= nearest) {
            nearest = d;
            best = z;
        }
    }
    return best;
}

}  // namespace vexil::molecule
