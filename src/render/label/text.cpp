#include "render/label/text.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>

namespace vexil::label {

namespace {

constexpr char32_t kReplacement = 0xfffd;

// A glyph's coverage where the pen put it, in whole cells from the line's
// start on the baseline.
struct Placed {
    int x, y;  // the bitmap's top left cell; y grows downwards
    int width, height;
    std::vector<uint8_t> cells;
};

long to_26_6(double cells) { return std::lround(cells * 64.0); }

}  // namespace

std::vector<char32_t> code_points(std::string_view s) {
    std::vector<char32_t> out;
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        int more = b < 0x80 ? 0 : (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xe ? 2 : (b >> 3) == 0x1e ? 3 : -1;
        char32_t c = more == 0 ? b : more == 1 ? b & 0x1f : more == 2 ? b & 0x0f : b & 0x07;
        bool ok = more >= 0 && i + more < s.size();
        for (int k = 1; ok && k <= more; ++k) {
            const auto t = static_cast<unsigned char>(s[i + k]);
            ok = (t >> 6) == 0x2;
            c = (c << 6) | (t & 0x3f);
        }
        // Overlong forms, surrogates and values past U+10FFFF are no UTF-8.
        static constexpr char32_t kLeast[4] = {0, 0x80, 0x800, 0x10000};
        ok = ok && c >= kLeast[more < 0 ? 0 : more] && c <= 0x10ffff && !(c >= 0xd800 && c <= 0xdfff);
        out.push_back(ok ? c : kReplacement);
        i += ok ? static_cast<size_t>(more) + 1 : 1;
    }
    return out;
}

struct Font::Impl {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    std::vector<unsigned char> bytes;  // FreeType reads the face from memory it does not own

    ~Impl() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }

    void size(double em) const {
        FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(to_26_6(em)), 72, 72);
    }

    // The glyphs of `text` along the baseline, each at the pen's position:
    // the pen moves in 1/64 cells by the unhinted advances and the kerning.
    template <class Use>
    void lay_out(const std::vector<char32_t>& text, Use use) const {
        FT_Pos pen = 0;
        FT_UInt previous = 0;
        const bool kerning = FT_HAS_KERNING(face);
        for (const char32_t c : text) {
            FT_UInt glyph = FT_Get_Char_Index(face, c);
            if (glyph == 0) glyph = FT_Get_Char_Index(face, kReplacement);
            if (kerning && previous != 0 && glyph != 0) {
                FT_Vector k;
                if (FT_Get_Kerning(face, previous, glyph, FT_KERNING_UNFITTED, &k) == 0) pen += k.x;
            }
            if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) continue;
            use(pen, face->glyph);
            pen += face->glyph->advance.x;
            previous = glyph;
        }
        use(pen, nullptr);  // the end of the line
    }
};

Font::Font(const std::string& path) : impl_(std::make_unique<Impl>()) {
    const std::string package =
        " (the default font, DejaVu Sans, is in the Debian package fonts-dejavu-core; --font FILE names another)";
    const auto unreadable = [&] {
        const int error = errno ? errno : EIO;
        return FontError("cannot read the font " + path + ": " + std::strerror(error) + package, error);
    };
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) throw unreadable();
    impl_->bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) throw unreadable();
    if (FT_Init_FreeType(&impl_->library) != 0) throw FontError("FreeType does not start");
    if (FT_New_Memory_Face(impl_->library, impl_->bytes.data(), static_cast<FT_Long>(impl_->bytes.size()), 0,
                           &impl_->face) != 0 ||
        !FT_IS_SCALABLE(impl_->face))
        throw FontError(path + " is no font FreeType can scale" + package);
    FT_Select_Charmap(impl_->face, FT_ENCODING_UNICODE);
}

Font::~Font() = default;

Coverage Font::set(std::string_view utf8, double em) const {
    std::lock_guard lock(mutex_);
    impl_->size(em);
    std::vector<Placed> glyphs;
    impl_->lay_out(code_points(utf8), [&](FT_Pos pen, FT_GlyphSlot slot) {
        if (!slot || slot->format != FT_GLYPH_FORMAT_OUTLINE) return;
        // The pen's fraction of a cell moves the outline; the whole cells
        // move the bitmap, so every glyph is drawn where it stands.
        const FT_Pos whole = pen >= 0 ? pen / 64 : -((-pen + 63) / 64);
        FT_Outline_Translate(&slot->outline, pen - whole * 64, 0);
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return;
        const FT_Bitmap& b = slot->bitmap;
        Placed g{static_cast<int>(whole) + slot->bitmap_left, -slot->bitmap_top, static_cast<int>(b.width),
                 static_cast<int>(b.rows), {}};
        g.cells.resize(static_cast<size_t>(g.width) * g.height);
        for (int y = 0; y < g.height; ++y)
            std::memcpy(g.cells.data() + static_cast<size_t>(y) * g.width, b.buffer + static_cast<long>(y) * b.pitch,
                        static_cast<size_t>(g.width));
        if (g.width > 0 && g.height > 0) glyphs.push_back(std::move(g));
    });
    Coverage c;
    if (glyphs.empty()) return c;
    int x0 = glyphs[0].x, y0 = glyphs[0].y, x1 = x0, y1 = y0;
    for (const Placed& g : glyphs) {
        x0 = std::min(x0, g.x);
        y0 = std::min(y0, g.y);
        x1 = std::max(x1, g.x + g.width);
        y1 = std::max(y1, g.y + g.height);
    }
    c.width = x1 - x0;
    c.height = y1 - y0;
    c.left = x0;
    c.top = -y0;
    c.cells.assign(static_cast<size_t>(c.width) * c.height, 0);
    // Where glyphs overlap their coverage adds up, as two half-covered
    // edges that meet make one covered cell.
    for (const Placed& g : glyphs)
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x) {
                uint8_t& cell = c.cells[static_cast<size_t>(g.y - y0 + y) * c.width + (g.x - x0 + x)];
                cell = static_cast<uint8_t>(std::min(255, cell + g.cells[static_cast<size_t>(y) * g.width + x]));
            }
    return c;
}

double Font::advance(std::string_view utf8, double em) const {
    std::lock_guard lock(mutex_);
    impl_->size(em);
    FT_Pos end = 0;
    impl_->lay_out(code_points(utf8), [&](FT_Pos pen, FT_GlyphSlot slot) {
        if (!slot) end = pen;
    });
    return static_cast<double>(end) / 64.0;
}

double Font::ascender(double em) const {
    return em * impl_->face->ascender / impl_->face->units_per_EM;
}

double Font::descender(double em) const {
    return em * impl_->face->descender / impl_->face->units_per_EM;
}

Coverage turned(const Coverage& c) {
    Coverage t;
    t.width = c.height;
    t.height = c.width;
    t.left = -c.top;
    t.top = c.left + c.width;
    t.cells.resize(c.cells.size());
    for (int y = 0; y < t.height; ++y)
        for (int x = 0; x < t.width; ++x) t.cells[static_cast<size_t>(y) * t.width + x] = c.at(c.width - 1 - y, x);
    return t;
}

}  // namespace vexil::label
