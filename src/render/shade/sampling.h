// Random numbers and sample patterns for the secondary rays (soft shadows,
// ambient occlusion).  Every number is a hash of where it is
// used: the pixel, the sample index within the pixel, what it is for and
// which dimension of that.  No state is carried from one pixel to the next,
// so a picture is the same whichever thread renders which pixel, and the
// same on every machine: integer hashing, then double arithmetic in a fixed
// order with square roots only (the library's sin and cos are not used).
#pragma once

#include <cstdint>

#include "base/vec.h"

namespace vexil::shade {

// What a stream of numbers feeds.  The values are part of the picture: a
// new purpose gets a new value, an old one never changes.
enum class Purpose : uint32_t {
    pixel_offset = 1,  // kept for where in a pixel a sample lies: samples sit on a fixed grid today
    light = 2,         // the point on an area light a shadow ray aims at
    occlusion = 3,     // the hemisphere directions of ambient occlusion
    ray_share = 4,     // which sample of a pixel gets the pixel's first shadow or occlusion ray
};

struct SampleKey {
    uint32_t x = 0, y = 0;  // pixel column and row
    uint32_t sample = 0;    // sample index within the pixel
    Purpose purpose = Purpose::pixel_offset;
};

// The numbers of one key, indexed by dimension.  Constructing it hashes the
// key once; each draw is then one more 64-bit mix.
class SampleStream {
  public:
    explicit SampleStream(const SampleKey& key);

    uint64_t bits(uint32_t dimension) const;
    // The top 53 bits of bits(dimension) as a double in [0, 1).
    double unit(uint32_t dimension) const;

  private:
    uint64_t state_;
};

struct Sample2 {
    double u = 0.0, v = 0.0;  // each in [0, 1)
};

// N points over the unit square, one in each stratum.  When N is a square
// n*n: a jittered n-by-n grid, point i in cell (i mod n, i div n), placed in
// its cell by the stream.  Otherwise: a rank-1 lattice (i/N, i*g/N mod 1)
// with g coprime to N, chosen once for the largest nearest-neighbour
// distance on the torus, and shifted modulo 1 by the stream (a random
// rotation of the whole lattice), so every column [k/N, (k+1)/N) and every
// row holds exactly one point.  Built once per count, used by every pixel.
// A point draws on dimensions 0 .. 2N - 1 of the stream, so a stream feeds
// one pattern only: another quantity takes another purpose.
class StratifiedPattern {
  public:
    explicit StratifiedPattern(uint32_t count);  // count >= 1

    uint32_t count() const { return count_; }
    uint32_t grid_side() const { return side_; }     // n, or 0 for a lattice
    uint32_t generator() const { return generator_; }  // g, or 0 for a grid
    Sample2 point(uint32_t index, const SampleStream& stream) const;

  private:
    uint32_t count_;
    uint32_t side_ = 0;
    uint32_t generator_ = 0;
};

// A right-handed orthonormal basis (t, b, n) about the unit normal n, built
// without a branch on a threshold (the copysign construction), so nearby
// normals get nearby tangents and the result is the same everywhere.
void orthonormal_basis(const Point& n, Point& t, Point& b);

// The unit square onto the unit disc, area for area, keeping strata compact
// (the concentric square-to-disc mapping).
Point concentric_disc(Sample2 s);  // z = 0

// A cosine-weighted direction about the unit normal n: a uniform point on
// the disc lifted onto the hemisphere (Malley's method).  Unit length, never
// below the tangent plane.
Point cosine_hemisphere(const Point& n, Sample2 s);

// A point on a disc light of the given radius about `center`, facing `from`
// (the disc lies across the line from `from` to the centre), uniform by area.
Point disc_light_point(const Point& center, double radius, const Point& from, Sample2 s);

// A point on the part of a spherical light visible from `from`: a direction
// uniform in the solid angle the sphere subtends at `from`, taken to where it
// first meets the sphere.  The fraction of such shadow rays that are not
// blocked is the fraction of the light's solid angle that is seen.  From a
// point inside the sphere the centre is returned.
Point sphere_light_point(const Point& center, double radius, const Point& from, Sample2 s);

}  // namespace vexil::shade
