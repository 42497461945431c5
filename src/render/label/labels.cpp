#include "render/label/labels.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <numeric>

namespace vexil::label {

namespace {

// The label stands this much of its ball's radius in front of the ball's
// centre: just before the ball's front, so its own ball never hides it.
constexpr double kPush = 1.02;

// Where a point of view space falls in the picture, in pixels from its top
// left corner, as the rays through the pixels see it; false behind the eye.
bool project(const render::View& view, const Vec& p, double& px, double& py) {
    double u = p.x, v = p.y;
    if (!view.ortho) {
        const double t = view.eye_z - p.z;  // along a ray (u, v, -1) from the eye
        if (!(t > 0.0)) return false;
        u /= t;
        v /= t;
    }
    px = u / view.pixel + view.width / 2.0;
    py = view.height / 2.0 - v / view.pixel;
    return std::isfinite(px) && std::isfinite(py);
}

}  // namespace

void keep_labels(std::vector<AtomLabel>& labels, const std::vector<bool>& kept) {
    std::vector<uint32_t> place(kept.size(), 0);  // each kept atom's index among the kept
    for (size_t i = 0, n = 0; i < kept.size(); ++i) place[i] = kept[i] ? static_cast<uint32_t>(n++) : 0;
    size_t out = 0;
    for (const AtomLabel& l : labels)
        if (l.atom < kept.size() && kept[l.atom]) labels[out++] = {place[l.atom], l.text};
    labels.resize(out);
}

std::vector<uint8_t> spread(const Coverage& ink, int radius) {
    const int w = ink.width + 2 * radius, h = ink.height + 2 * radius;
    const size_t cells = static_cast<size_t>(w) * h;
    // rows[k]: the most along each row within k cells either side.
    std::vector<std::vector<uint8_t>> rows(static_cast<size_t>(radius) + 1, std::vector<uint8_t>(cells, 0));
    for (int y = 0; y < ink.height; ++y)
        for (int x = 0; x < ink.width; ++x)
            rows[0][static_cast<size_t>(y + radius) * w + (x + radius)] = ink.at(x, y);
    for (int k = 1; k <= radius; ++k) {
        const auto& before = rows[static_cast<size_t>(k) - 1];
        auto& now = rows[static_cast<size_t>(k)];
        for (int y = 0; y < h; ++y) {
            const uint8_t* b = before.data() + static_cast<size_t>(y) * w;
            uint8_t* n = now.data() + static_cast<size_t>(y) * w;
            for (int x = 0; x < w; ++x) {
                uint8_t m = b[x];
                if (x > 0) m = std::max(m, b[x - 1]);
                if (x + 1 < w) m = std::max(m, b[x + 1]);
                n[x] = m;
            }
        }
    }
    std::vector<uint8_t> out(cells, 0);
    const long r2 = static_cast<long>(radius) * radius;
    for (int dy = -radius; dy <= radius; ++dy) {
        long reach = radius;  // the widest dx with dx^2 + dy^2 <= radius^2
        while (reach * reach + static_cast<long>(dy) * dy > r2) --reach;
        const auto& along = rows[static_cast<size_t>(reach)];
        for (int y = std::max(0, -dy); y < std::min(h, h - dy); ++y) {
            const uint8_t* a = along.data() + static_cast<size_t>(y + dy) * w;
            uint8_t* o = out.data() + static_cast<size_t>(y) * w;
            for (int x = 0; x < w; ++x) o[x] = std::max(o[x], a[x]);
        }
    }
    return out;
}

LabelLayer::LabelLayer(const Font& font, const std::vector<AtomLabel>& labels, std::span<const render::Ball> balls,
                       const render::View& view, const LabelStyle& style, const DepthOf& depth)
    : style_(style), columns_(view.width * style.aa) {
    const double em = style.em * style.aa;  // cells to the em
    const int radius = std::max(1, static_cast<int>(std::lround(kHaloShare * em)));
    // The centre of a line of text: halfway between ascender and descender.
    const double middle = (font.ascender(em) + font.descender(em)) / 2.0;
    std::map<uint32_t, uint32_t> glyph_shapes;
    struct Line {
        uint32_t first, count;
        double advance;
        int top, bottom;  // the cells its glyphs reach above (top) and below the baseline
    };
    std::map<std::string, Line> lines;
    auto line_of = [&](const std::string& text) -> const Line& {
        auto [it, fresh] = lines.try_emplace(text);
        if (!fresh) return it->second;
        Line& l = it->second;
        l.first = static_cast<uint32_t>(pieces_.size());
        l.top = INT_MIN, l.bottom = INT_MIN;
        for (const GlyphPlace& g : font.line(text, em, &l.advance)) {
            auto [at, added] = glyph_shapes.try_emplace(g.glyph, static_cast<uint32_t>(shapes_.size()));
            if (added) shapes_.push_back(shape(font.glyph(g.glyph, em), radius));
            const Shape& s = shapes_[at->second];
            if (s.width == 0) continue;
            pieces_.push_back({at->second, g.x});
            l.top = std::max(l.top, s.top);
            l.bottom = std::max(l.bottom, s.height - s.top);
        }
        l.count = static_cast<uint32_t>(pieces_.size()) - l.first;
        return l;
    };
    std::vector<Placed> placed;
    for (const AtomLabel& label : labels) {
        if (label.text.empty() || label.atom >= balls.size()) continue;
        const render::Ball& b = balls[label.atom];
        const Vec centre{b.x, b.y, b.z};
        double px, py;
        if (!project(view, centre, px, py)) continue;
        const Line& l = line_of(label.text);
        if (l.count == 0) continue;
        const Vec toward_eye = view.ortho ? Vec{0.0, 0.0, 1.0} : unit(Vec{0.0, 0.0, view.eye_z} - centre);
        const Vec front = centre + (kPush * b.r) * toward_eye;
        const int pen = static_cast<int>(std::floor(px * style.aa - l.advance / 2.0 + 0.5));
        const int baseline = static_cast<int>(std::floor(py * style.aa + middle + 0.5));
        placed.push_back({l.first, l.count, pen, baseline, baseline - l.top, baseline + l.bottom,
                          style.on_top ? -INFINITY : depth(front), 0});
    }
    // Farther first; of two at one depth, the one given first.
    std::vector<uint32_t> by_depth(placed.size());
    std::iota(by_depth.begin(), by_depth.end(), 0u);
    std::stable_sort(by_depth.begin(), by_depth.end(),
                     [&](uint32_t a, uint32_t b) { return placed[a].depth > placed[b].depth; });
    for (uint32_t k = 0; k < by_depth.size(); ++k) placed[by_depth[k]].order = k;
    std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) { return a.top < b.top; });
    for (const Placed& p : placed) tallest_ = std::max(tallest_, p.bottom - p.top);
    placed_ = std::move(placed);
}

LabelLayer::Shape LabelLayer::shape(const Coverage& ink, int radius) {
    Shape s;
    if (ink.width == 0 || ink.height == 0) return s;
    s.width = ink.width + 2 * radius;
    s.height = ink.height + 2 * radius;
    s.left = ink.left - radius;
    s.top = ink.top + radius;
    s.halo = spread(ink, radius);
    s.ink.assign(s.halo.size(), 0);
    for (int y = 0; y < ink.height; ++y)
        for (int x = 0; x < ink.width; ++x) s.ink[static_cast<size_t>(y + radius) * s.width + (x + radius)] = ink.at(x, y);
    return s;
}

void LabelLayer::glyph_marks(const Placed& p, int row, bool ink, std::vector<Mark>& out) const {
    for (uint32_t k = p.first; k < p.first + p.count; ++k) {
        const Shape& s = shapes_[pieces_[k].shape];
        const int y = row - (p.baseline - s.top), x0 = p.pen + pieces_[k].dx + s.left;
        if (y < 0 || y >= s.height) continue;
        const size_t base = static_cast<size_t>(y) * s.width;
        const int from = std::max(0, -x0), to = std::min(s.width, columns_ - x0);
        const std::vector<uint8_t>& cover = ink ? s.ink : s.halo;
        for (int x = from; x < to; ++x)
            if (cover[base + x] != 0)
                out.push_back({x0 + x, ink ? uint8_t{0} : cover[base + x], ink ? cover[base + x] : uint8_t{0}, p.depth});
    }
}

void LabelLayer::marks(int row, std::vector<Mark>& out) const {
    out.clear();
    // The labels whose rows reach `row`: their top at most `tallest_` above.
    const auto first = std::lower_bound(placed_.begin(), placed_.end(), row - tallest_ + 1,
                                        [](const Placed& p, int y) { return p.top < y; });
    const auto last = std::upper_bound(first, placed_.end(), row, [](int y, const Placed& p) { return y < p.top; });
    std::vector<const Placed*> here;
    for (auto it = first; it != last; ++it)
        if (row < it->bottom) here.push_back(&*it);
    std::sort(here.begin(), here.end(), [](const Placed* a, const Placed* b) { return a->order < b->order; });
    // Each label's halos under all of its letters, so that one glyph's halo
    // never covers the next glyph's strokes.
    for (const Placed* p : here) {
        glyph_marks(*p, row, false, out);
        glyph_marks(*p, row, true, out);
    }
}

}  // namespace vexil::label
