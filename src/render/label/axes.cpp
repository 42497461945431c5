/*
 * Draws three arrows and their letters once into a square buffer, then blends that buffer over the
 * picture row by row. The constructor places the square, scales the vectors, samples the arrows
 * and lays the letters on top. Coverage and colour are kept per pixel, the colour already
 * multiplied by its coverage, and both the letter blending and paint rely on that form. paint only
 * reads the buffer and writes to the row it is given.
 */
#include "render/label/axes.h"

#include <algorithm>
#include <cmath>

namespace vexil::label {

namespace {

// Gives 4 x 4 = 16 samples a pixel, so an arrow's coverage moves in steps of 1/16.
constexpr int kSub = 4;  // samples per pixel side

// The shaft stops at (x1, y1), which is also the middle of the head's base; the head is the
// triangle from there to the tip.
struct Arrow {
    double x0, y0, x1, y1;  // the shaft's ends, in pixels of the square (y down)
    double tx, ty;          // the tip
    double half;            // half the shaft's width
    double head_half;       // half the head's width at its base
    bool drawn;
};

// Whether (x, y) lies within `half` of the segment (x0, y0)-(x1, y1).
bool near_segment(double x, double y, double x0, double y0, double x1, double y1, double half) {
    const double dx = x1 - x0, dy = y1 - y0;
    const double n = dx * dx + dy * dy;
    // A segment of no length leaves t at 0, so the test becomes a disc around its one point.
    double t = n > 0.0 ? ((x - x0) * dx + (y - y0) * dy) / n : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = x - (x0 + t * dx), ey = y - (y0 + t * dy);
    return ex * ex + ey * ey <= half * half;
}

// Twice the signed area of the triangle a, b, (x, y): the sign tells the side of the line a-b, and
// 0 is on it.
double edge(double ax, double ay, double bx, double by, double x, double y) {
    return (bx - ax) * (y - ay) - (by - ay) * (x - ax);
}

bool in_head(const Arrow& a, double x, double y) {
    const double dx = a.tx - a.x1, dy = a.ty - a.y1;
    const double n = std::sqrt(dx * dx + dy * dy);
    // Written as a negation so that a NaN length is refused too, before the division.
    if (!(n > 0.0)) return false;
    const double px = -dy / n * a.head_half, py = dx / n * a.head_half;
    const double bx = a.x1 + px, by = a.y1 + py, cx = a.x1 - px, cy = a.y1 - py;
    const double e0 = edge(a.tx, a.ty, bx, by, x, y), e1 = edge(bx, by, cx, cy, x, y), e2 = edge(cx, cy, a.tx, a.ty, x, y);
    // Inside when all three signs agree; taking either sign makes the corners' winding irrelevant.
    return (e0 >= 0.0 && e1 >= 0.0 && e2 >= 0.0) || (e0 <= 0.0 && e1 <= 0.0 && e2 <= 0.0);
}

bool covers(const Arrow& a, double x, double y) {
    return a.drawn && (near_segment(x, y, a.x0, a.y0, a.x1, a.y1, a.half) || in_head(a, x, y));
}

}  // namespace

AxesTriad::AxesTriad(const Font& font, const std::array<Vec, 3>& axes, int width, int height) {
    width_ = width;
    const int small = std::min(width, height);
    // A fifth of the shorter side, at least 64 but never beyond the picture: 1000 x 800 gives a
    // side of 160, a margin of 13 and a top of 627.
    side_ = std::min(small, std::max(64, small / 5));
    const int margin = side_ / 12;
    // The margin only where the picture has room for it.
    left_ = std::min(margin, width - side_);
    top_ = std::max(0, height - margin - side_);
    const double centre = 0.5 * side_;
    const double reach = 0.32 * side_;  // the longest vector's length in pixels
    const double em = std::max(10.0, 0.15 * side_);
    const double half = 0.5 * std::max(1.5, side_ / 40.0);
    const double head = 6.0 * half;

    double longest = 0.0;
    for (const Vec& v : axes) longest = std::max(longest, length(v));
    // One scale for all three keeps their relative lengths, and using the full 3D length lets an
    // axis turned toward the eye look short.
    const double scale = longest > 0.0 && std::isfinite(longest) ? reach / longest : 0.0;

    // Farther axes first, so that a nearer one is painted over them.
    std::array<int, 3> order{0, 1, 2};
    std::array<double, 3> depth{};
    // A NaN here would break the ordering that the sort needs.
    for (int i = 0; i < 3; ++i) depth[i] = std::isfinite(axes[i].z) ? axes[i].z : 0.0;
    std::stable_sort(order.begin(), order.end(), [&](int i, int j) { return depth[i] < depth[j]; });

    std::array<Arrow, 3> arrows{};
    std::array<double, 3> ux{}, uy{};
    for (int i = 0; i < 3; ++i) {
        // View space has y up and the square has y down, hence the sign.
        double dx = axes[i].x * scale, dy = -axes[i].y * scale;
        if (!std::isfinite(dx) || !std::isfinite(dy)) dx = dy = 0.0;  // a vector out of range: its letter alone
        const double n = std::sqrt(dx * dx + dy * dy);
        Arrow& a = arrows[i];
        a.x0 = centre;
        a.y0 = centre;
        a.tx = centre + dx;
        a.ty = centre + dy;
        a.half = half;
        a.head_half = 1.5 * head / 2.0;
        // Under a pixel there is no useful direction: ux and uy stay 0 and the letter sits on the
        // tip.
        a.drawn = n >= 1.0;
        if (a.drawn) {
            ux[i] = dx / n;
            uy[i] = dy / n;
            // An arrow shorter than its head gets a shaft of no length and a head squeezed to n,
            // so the tip stays true.
            const double shaft = std::max(0.0, n - head);
            a.x1 = centre + ux[i] * shaft;
            a.y1 = centre + uy[i] * shaft;
        } else {
            a.x1 = a.tx;
            a.y1 = a.ty;
        }
    }

    const size_t cells = static_cast<size_t>(side_) * side_;
    cover_.assign(cells, 0.0);
    color_.assign(cells, Color{});
    for (int y = 0; y < side_; ++y)
        for (int x = 0; x < side_; ++x) {
            double hit = 0.0;
            Color sum{};
            for (int sy = 0; sy < kSub; ++sy)
                for (int sx = 0; sx < kSub; ++sx) {
                    const double px = x + (sx + 0.5) / kSub, py = y + (sy + 0.5) / kSub;
                    const Color* c = nullptr;
                    for (int i : order)
                        if (covers(arrows[i], px, py)) c = &kAxisColors[i];
                    if (!c) continue;
                    hit += 1.0;
                    sum = {sum.r + c->r, sum.g + c->g, sum.b + c->b};
                }
            const size_t k = static_cast<size_t>(y) * side_ + x;
            cover_[k] = hit / (kSub * kSub);
            const double w = 1.0 / (kSub * kSub);
            // Divided by all 16 samples, not by the hits, which makes the colour premultiplied: 4
            // hits give coverage 0.25 and a quarter of the ink.
            color_[k] = {sum.r * w, sum.g * w, sum.b * w};
        }

    // Each letter beyond its tip, in its axis's colour.
    const char* names[3] = {"a", "b", "c"};
    // Letters come after all the arrows, so they cover even a nearer shaft; among themselves the
    // nearer one wins.
    for (int i : order) {
        const Coverage glyphs = font.set(names[i], em);
        const double lx = arrows[i].tx + ux[i] * 0.75 * em, ly = arrows[i].ty + uy[i] * 0.75 * em;
        // Centres the glyph's own box on the point, with no regard to a baseline.
        const int x0 = static_cast<int>(std::floor(lx - 0.5 * glyphs.width));
        const int y0 = static_cast<int>(std::floor(ly - 0.5 * glyphs.height));
        for (int gy = 0; gy < glyphs.height; ++gy)
            for (int gx = 0; gx < glyphs.width; ++gx) {
                const int x = x0 + gx, y = y0 + gy;
                if (x < 0 || y < 0 || x >= side_ || y >= side_) continue;
                const double c = glyphs.at(gx, gy) / 255.0;
                if (c <= 0.0) continue;
                const size_t k = static_cast<size_t>(y) * side_ + x;
                const Color& ink = kAxisColors[i];
                // The usual "over" blend; ink times c is premultiplied, so the sum stays so.
                cover_[k] = c + cover_[k] * (1.0 - c);
                color_[k] = {ink.r * c + color_[k].r * (1.0 - c), ink.g * c + color_[k].g * (1.0 - c),
                             ink.b * c + color_[k].b * (1.0 - c)};
            }
    }
}

void AxesTriad::paint(int y, uint8_t* row, bool alpha) const {
    const int sy = y - top_;
    if (sy < 0 || sy >= side_) return;
    const int channels = alpha ? 4 : 3;
    for (int sx = 0; sx < side_; ++sx) {
        const size_t k = static_cast<size_t>(sy) * side_ + sx;
        const double c = cover_[k];
        // Skipping zero coverage leaves the row's bytes untouched and keeps `a` above 0 for the
        // divisions below.
        if (c <= 0.0 || left_ + sx >= width_) continue;
        uint8_t* p = row + static_cast<size_t>(left_ + sx) * channels;
        const Color& paint = color_[k];  // premultiplied by its coverage
        if (!alpha) {
            p[0] = to_byte(paint.r + p[0] / 255.0 * (1.0 - c));
            p[1] = to_byte(paint.g + p[1] / 255.0 * (1.0 - c));
            p[2] = to_byte(paint.b + p[2] / 255.0 * (1.0 - c));
            continue;
        }
        // What still shows of the row's own pixel. RGBA rows hold plain colours, so the blend is
        // divided by the new alpha: over a transparent pixel `under` is 0, `a` is c and the ink
        // comes back at full strength.
        const double under = p[3] / 255.0 * (1.0 - c);
        const double a = c + under;
        p[0] = to_byte((paint.r + p[0] / 255.0 * under) / a);
        p[1] = to_byte((paint.g + p[1] / 255.0 * under) / a);
        p[2] = to_byte((paint.b + p[2] / 255.0 * under) / a);
        p[3] = to_byte(a);
    }
}

}  // namespace vexil::label
