#include "render/label/labels.h"

#include <algorithm>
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

LabelLayer::LabelLayer(const Font& font, const std::vector<AtomLabel>& labels, const std::vector<render::Ball>& balls,
                       const render::View& view, const LabelStyle& style, const DepthOf& depth)
    : style_(style), columns_(view.width * style.aa) {
    const double em = style.em * style.aa;  // cells to the em
    const int radius = std::max(1, static_cast<int>(std::lround(kHaloShare * em)));
    // The centre of a line of text: halfway between ascender and descender.
    const double middle = (font.ascender(em) + font.descender(em)) / 2.0;
    std::map<std::string, uint32_t> known;
    struct Origin {
        int left, top;  // cell (0, 0) of the shape from the pen's start on the baseline
        double advance;
    };
    std::vector<Origin> origins;
    std::vector<Placed> placed;
    for (const AtomLabel& label : labels) {
        if (label.text.empty() || label.atom >= balls.size()) continue;
        auto [it, fresh] = known.try_emplace(label.text, static_cast<uint32_t>(shapes_.size()));
        if (fresh) {
            const Coverage ink = font.set(label.text, em);
            Shape s;
            s.width = ink.width + 2 * radius;
            s.height = ink.height + 2 * radius;
            s.halo = spread(ink, radius);
            s.ink.assign(s.halo.size(), 0);
            for (int y = 0; y < ink.height; ++y)
                for (int x = 0; x < ink.width; ++x)
                    s.ink[static_cast<size_t>(y + radius) * s.width + (x + radius)] = ink.at(x, y);
            origins.push_back({ink.left - radius, ink.top + radius, font.advance(label.text, em)});
            shapes_.push_back(std::move(s));
        }
        const render::Ball& b = balls[label.atom];
        const Vec centre{b.x, b.y, b.z};
        double px, py;
        if (!project(view, centre, px, py)) continue;
        const Origin& o = origins[it->second];
        const double pen = px * style.aa - o.advance / 2.0, baseline = py * style.aa + middle;
        const Vec toward_eye = view.ortho ? Vec{0.0, 0.0, 1.0} : unit(Vec{0.0, 0.0, view.eye_z} - centre);
        const Vec front = centre + (kPush * b.r) * toward_eye;
        placed.push_back({it->second, static_cast<int>(std::floor(pen + 0.5)) + o.left,
                          static_cast<int>(std::floor(baseline + 0.5)) - o.top,
                          style.on_top ? -INFINITY : depth(front), 0});
    }
    // Farther first; of two at one depth, the one given first.
    std::vector<uint32_t> by_depth(placed.size());
    std::iota(by_depth.begin(), by_depth.end(), 0u);
    std::stable_sort(by_depth.begin(), by_depth.end(),
                     [&](uint32_t a, uint32_t b) { return placed[a].depth > placed[b].depth; });
    for (uint32_t k = 0; k < by_depth.size(); ++k) placed[by_depth[k]].order = k;
    std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) { return a.y0 < b.y0; });
    for (const Placed& p : placed) tallest_ = std::max(tallest_, shapes_[p.shape].height);
    placed_ = std::move(placed);
}

void LabelLayer::marks(int row, std::vector<Mark>& out) const {
    out.clear();
    // The labels whose rows reach `row`: their top at most `tallest_` above.
    const auto first = std::lower_bound(placed_.begin(), placed_.end(), row - tallest_ + 1,
                                        [](const Placed& p, int y) { return p.y0 < y; });
    const auto last = std::upper_bound(first, placed_.end(), row, [](int y, const Placed& p) { return y < p.y0; });
    std::vector<const Placed*> here;
    for (auto it = first; it != last; ++it)
        if (row < it->y0 + shapes_[it->shape].height) here.push_back(&*it);
    std::sort(here.begin(), here.end(), [](const Placed* a, const Placed* b) { return a->order < b->order; });
    for (const Placed* p : here) {
        const Shape& s = shapes_[p->shape];
        const size_t base = static_cast<size_t>(row - p->y0) * s.width;
        const int x0 = std::max(0, -p->x0), x1 = std::min(s.width, columns_ - p->x0);
        for (int x = x0; x < x1; ++x)
            if (s.halo[base + x] != 0) out.push_back({p->x0 + x, s.halo[base + x], s.ink[base + x], p->depth});
    }
}

}  // namespace vexil::label
