/*
 * Turns a sampled grid into isosurface bricks of the scene, together with the maps that take rays
 * between view space, the molecule and the grid's indices. The samples of one image are scanned in
 * parallel into a table with an entry per brick. A serial pass then copies the entries that reach
 * a level into the scene, once for each periodic image. Bricks are kept in index units, so moving
 * a field later changes its maps and leaves its bricks alone.
 */
#include "render/scene/field.h"

#include <algorithm>
#include <cmath>

#include "base/threads.h"
#include "render/scene/field_samples.h"
#include "render/scene/scene.h"

namespace vexil::render {

// The cofactors over the determinant, so the linear part must be invertible: the three steps of a
// grid may not lie in one plane.
Affine inverse(const Affine& a) {
    const auto& m = a.m;
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    Affine r;
    r.m[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
    r.m[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
    r.m[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    r.m[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
    r.m[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    r.m[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
    r.m[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
    r.m[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
    r.m[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
    // Needs r.m complete: p = M q + t gives q = M^-1 p - M^-1 t, so the new shift is the old one
    // taken through the inverse and negated.
    const Vec t = r.linear(a.t);
    r.t = Vec{-t.x, -t.y, -t.z};
    return r;
}

namespace {

// Grid indices to the molecule's ångströms.
Affine grid_to_molecule(const volume::Grid& g) {
    Affine a;
    // Step k becomes column k, so index (1, 0, 0) lands on origin + step[0].
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) a.m[r][k] = g.step[k][r];
    a.t = Vec{g.origin[0], g.origin[1], g.origin[2]};
    return a;
}

// a then b.
Affine then(const Affine& a, const Affine& b) {
    Affine r;
    // The product is b.m times a.m, in that order, because a acts on the point first.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = b.m[i][0] * a.m[0][j] + b.m[i][1] * a.m[1][j] + b.m[i][2] * a.m[2][j];
    r.t = b.apply(a.t);
    return r;
}

// Whether the points o .. o + n of a sparse grid all lie in blocks it does
// not hold of one kind, inside or outside: one value, no level between.
bool uniform_blocks(const volume::Grid& g, const int32_t o[3], const int32_t n[3]) {
    constexpr uint32_t B = volume::Grid::kBlock;
    uint32_t lo[3], hi[3];
    for (int k = 0; k < 3; ++k) {
        lo[k] = uint32_t(o[k]) / B;
        hi[k] = std::min(uint32_t(o[k] + n[k]), g.n[k] - 1) / B;
    }
    const uint32_t first = g.blocks[lo[0] + g.blocks_along(0) * (lo[1] + uint64_t(g.blocks_along(1)) * lo[2])];
    // An entry below kInside is the number of a held block, whose samples may differ, so the brick
    // has to be read.
    if (first < volume::Grid::kInside) return false;
    for (uint32_t c = lo[2]; c <= hi[2]; ++c)
        for (uint32_t b = lo[1]; b <= hi[1]; ++b)
            for (uint32_t a = lo[0]; a <= hi[0]; ++a)
                if (g.blocks[a + g.blocks_along(0) * (b + uint64_t(g.blocks_along(1)) * c)] != first) return false;
    return true;
}

}  // namespace

std::size_t add_field(Scene& s, FieldSpec params, const Rotation& turn, Vec centre, int threads) {
    const volume::Grid& g = *params.grid;
    SceneField f;
    Affine view;  // molecule to view
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) view.m[i][j] = turn.m[i][j];
    view.t = Vec{-centre.x, -centre.y, -centre.z};
    f.to_view = then(grid_to_molecule(g), view);
    f.to_index = inverse(f.to_view);
    f.to_molecule = inverse(view);
    if (params.coloring) f.color_index = then(f.to_molecule, inverse(grid_to_molecule(*params.coloring->grid)));
    f.mesh_half_width = 0.04;
    // Without wrapping, the samples past the edge are clamped, so further images would hold no
    // copy of the field.
    if (!g.periodic) params.repeat = {1, 1, 1};
    // The place the push_back at the end will fill: no other field may be added in between.
    // IsoBrick keeps it in 16 bits.
    const uint16_t index = static_cast<uint16_t>(s.fields.size());
    // The bricks of one image, each with its samples' least and greatest.
    const FieldSamples samples(g);
    int32_t cells[3], count[3];
    for (int k = 0; k < 3; ++k) {
        cells[k] = static_cast<int32_t>(g.cells(k));
        // Rounded up, so a short last brick takes the rest: 20 cells give (20 + 7) / 8 = 3 bricks
        // of 8, 8 and 4 cells.
        count[k] = (cells[k] + kBrick - 1) / kBrick;
    }
    const uint64_t per_image = uint64_t(count[0]) * count[1] * count[2];
    // Per brick of one image: the box of its cells that enclose a level
    // (size 0: none) and which they are.
    struct Found {
        int32_t lo[3];
        uint8_t size[3];
        BrickCells cells;
    };
    // Shared by the parts without a lock, as each writes only the entries of its own range.
    std::vector<Found> found(per_image);
    // Each brick is looked at on its own: any cut of them gives the same
    // table, so the cut is finer than in_chunks' (a small grid's bricks
    // are few but each reads 9^3 samples).
    const int parts = static_cast<int>(std::clamp<uint64_t>(per_image / 64, 1, uint64_t(std::max(threads, 1))));
    in_parts(parts, [&](int part) {
        // The ranges meet without gap or overlap: 200 bricks in 3 parts are cut at 0, 66, 133 and
        // 200.
        const uint64_t begin = per_image * uint64_t(part) / uint64_t(parts), end = per_image * uint64_t(part + 1) / uint64_t(parts);
        float v[(kBrick + 1) * (kBrick + 1) * (kBrick + 1)];
        uint8_t in[kBrick * kBrick * kBrick];
        for (uint64_t b = begin; b < end; ++b) {
            // x runs fastest: with counts 3 and 2 along x and y, brick 5 is at (2, 1, 0).
            const int32_t at[3] = {static_cast<int32_t>(b % count[0]), static_cast<int32_t>((b / count[0]) % count[1]),
                                   static_cast<int32_t>(b / (uint64_t(count[0]) * count[1]))};
            int32_t o[3], n[3];
            for (int k = 0; k < 3; ++k) {
                o[k] = at[k] * kBrick;
                n[k] = std::min(kBrick, cells[k] - o[k]);
            }
            if (g.sparse() && uniform_blocks(g, o, n)) {
                found[b].size[0] = found[b].size[1] = found[b].size[2] = 0;
                continue;
            }
            const auto sample = [&](int i, int j, int k) -> float& {
                return v[i + (kBrick + 1) * (j + (kBrick + 1) * k)];
            };
            // Up to n inclusive, since n cells have n + 1 points along an axis; the far points are
            // read again by the next brick.
            for (int k = 0; k <= n[2]; ++k)
                for (int j = 0; j <= n[1]; ++j)
                    for (int i = 0; i <= n[0]; ++i) sample(i, j, k) = samples.at(o[0] + i, o[1] + j, o[2] + k);
            // An empty box turned inside out: the first enclosing cell sets both ends, and hi
            // stays -1 if there is none.
            int32_t lo[3] = {kBrick, kBrick, kBrick}, hi[3] = {-1, -1, -1};
            for (int k = 0; k < n[2]; ++k)
                for (int j = 0; j < n[1]; ++j)
                    for (int i = 0; i < n[0]; ++i) {
                        float a = INFINITY, z = -INFINITY;
                        for (int q = 0; q < 8; ++q) {
                            const float c = sample(i + (q & 1), j + ((q >> 1) & 1), k + (q >> 2));
                            a = std::min(a, c);
                            z = std::max(z, c);
                        }
                        bool encloses = false;
                        // Both ends count, so a level equal to a corner's sample is kept: corners
                        // from 0.2 to 0.5 enclose 0.5.
                        for (const IsoLevel& l : params.levels) encloses = encloses || (a <= l.value && l.value <= z);
                        in[i + kBrick * (j + kBrick * k)] = encloses;
                        if (!encloses) continue;
                        const int p[3] = {i, j, k};
                        for (int c = 0; c < 3; ++c) {
                            lo[c] = std::min(lo[c], p[c]);
                            hi[c] = std::max(hi[c], p[c]);
                        }
                    }
            // Hides the SceneField f within this loop.
            Found& f = found[b];
            f.cells = BrickCells{};
            if (hi[0] < 0) {
                f.size[0] = f.size[1] = f.size[2] = 0;
                continue;
            }
            // The box shrinks to the enclosing cells: o = 8 with cells 2 to 4 gives lo 10 and size
            // 3. A size is at most kBrick, so it fits in 8 bits.
            for (int c = 0; c < 3; ++c) {
                f.lo[c] = o[c] + lo[c];
                f.size[c] = static_cast<uint8_t>(hi[c] - lo[c] + 1);
            }
            for (int k = lo[2]; k <= hi[2]; ++k)
                for (int j = lo[1]; j <= hi[1]; ++j)
                    for (int i = lo[0]; i <= hi[0]; ++i)
                        if (in[i + kBrick * (j + kBrick * k)]) {
                            // Counted within the shrunken box, not the full 8^3, as walk_cells
                            // looks it up. In a box of 3 x 4 cells along x and y, cell (1, 2, 0)
                            // is bit 1 + 3 * 2 = 7.
                            const int bit = (i - lo[0]) + f.size[0] * ((j - lo[1]) + f.size[1] * (k - lo[2]));
                            f.cells.bits[bit >> 6] |= uint64_t(1) << (bit & 63);
                        }
        }
    });
    const std::size_t before = s.bricks.size();
    // One mask per brick, shared by all its images. The UINT32_MAX entries belong to bricks of
    // size 0, which the loop below passes over.
    std::vector<uint32_t> cells_at(per_image, UINT32_MAX);
    for (uint64_t b = 0; b < per_image; ++b)
        if (found[b].size[0] > 0) {
            cells_at[b] = static_cast<uint32_t>(s.brick_cells.size());
            s.brick_cells.push_back(found[b].cells);
        }
    for (int mk = 0; mk < params.repeat[2]; ++mk)
        for (int mj = 0; mj < params.repeat[1]; ++mj)
            for (int mi = 0; mi < params.repeat[0]; ++mi)
                for (uint64_t b = 0; b < per_image; ++b) {
                    if (found[b].size[0] == 0) continue;
                    const int m[3] = {mi, mj, mk};
                    IsoBrick brick;
                    brick.field = index;
                    brick.cells = cells_at[b];
                    for (int k = 0; k < 3; ++k) {
                        // Image m is shifted by whole periods: with 20 cells, lo 10 in image 2
                        // becomes 50, and FieldSamples folds it back when reading.
                        brick.lo[k] = found[b].lo[k] + m[k] * cells[k];
                        brick.size[k] = found[b].size[k];
                    }
                    s.bricks.push_back(brick);
                }
    // Only now, as the levels and repeats were read until here. The grid itself does not move,
    // being held by a shared pointer.
    f.params = std::move(params);
    s.fields.push_back(std::move(f));
    return s.bricks.size() - before;
}

// The maps from view space must undo the shift first, so each loses its linear part times `by`. In
// one dimension, index = 2 v + 3 moved by 5 becomes 2 v - 7: the point at 1, now at 6, keeps index
// 5. brick_bounds goes through to_view, so bounds taken before a move no longer fit.
void move_fields(Scene& s, Vec by) {
    for (SceneField& f : s.fields) {
        f.to_view.t = f.to_view.t + by;
        f.to_index = inverse(f.to_view);
        Affine back = f.to_molecule;  // view' = view + by
        back.t = back.t - back.linear(by);
        if (f.params.coloring) {
            // The colouring grid's indices from the moved view space.
            f.color_index.t = f.color_index.t - f.color_index.linear(by);
        }
        f.to_molecule = back;
    }
}

}  // namespace vexil::render
