/*
 * Reads a font file whole into memory, opens it as a FreeType face and turns UTF-8 text into grids
 * of coverage. Text passes from code_points() to line(), which gives each glyph a whole cell, then
 * to glyph(), which renders one, and set() merges them. The face's size and glyph slot are shared
 * state, so line() and glyph() each lock the mutex and set the size before loading. set() and
 * advance() take no lock of their own: they call those two, and the mutex is not recursive.
 */
#include "render/label/text.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <climits>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vexil::label {

namespace {

constexpr char32_t kReplacement = 0xfffd;

long to_26_6(double cells) { return std::lround(cells * 64.0); }

}  // namespace

std::vector<char32_t> code_points(std::string_view s) {
    std::vector<char32_t> out;
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        // The lead byte's high bits tell how many bytes follow: 0xC3 >> 5 is 0x6, so one. A stray
        // continuation byte, or 0xF8 and above, gives -1.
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
        // 0xC0 0x80 decodes to 0, below the 0x80 that two bytes must reach, and is refused. The
        // index falls back to 0 because `more` may be -1.
        ok = ok && c >= kLeast[more < 0 ? 0 : more] && c <= 0x10ffff && !(c >= 0xd800 && c <= 0xdfff);
        out.push_back(ok ? c : kReplacement);
        // A bad sequence costs one byte, so what follows its lead is read afresh: 0xE2 then 'A'
        // gives U+FFFD and 'A'.
        i += ok ? static_cast<size_t>(more) + 1 : 1;
    }
    return out;
}

struct Font::Impl {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    std::vector<unsigned char> bytes;  // FreeType reads the face from memory it does not own

    // The face goes before its library, and both before `bytes`, which is destroyed after this
    // body. Either may be null when the constructor threw midway.
    ~Impl() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }

    // Sets the face to `em` cells to the em; its size in 1/64 cells.
    FT_F26Dot6 size(double em) const {
        const auto size = static_cast<FT_F26Dot6>(to_26_6(em));
        // At 72 dpi a point is a pixel, so the size is in cells; width 0 means the same as the
        // height.
        FT_Set_Char_Size(face, 0, size, 72, 72);
        return size;
    }

    // The pen's advance over a glyph, in 1/64 cells, kept by size and
    // glyph: loading a glyph is what costs.
    FT_Pos glyph_advance(FT_F26Dot6 size, FT_UInt glyph) {
        // The caller holds the mutex and has set the face to `size`. A new entry starts at 0, so a
        // glyph that fails to load keeps a zero advance and is not tried again.
        const auto [at, fresh] = advances.try_emplace({size, glyph}, 0);
        if (fresh && FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0)
            at->second = face->glyph->advance.x;
        return at->second;
    }
    std::map<std::pair<FT_F26Dot6, FT_UInt>, FT_Pos> advances;
};

Font::Font(const std::string& path) : impl_(std::make_unique<Impl>()) {
    const std::string package =
        " (the default font, DejaVu Sans, is in the Debian package fonts-dejavu-core; --font FILE names another)";
    const auto unreadable = [&] {
        const int error = errno ? errno : EIO;
        return FontError("cannot read the font " + path + ": " + std::strerror(error) + package, error);
    };
    // Not blocking on a FIFO's open; only a regular file of a font's size
    // is read, so that a device or a pipe cannot take the memory or hang.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw unreadable();
    struct stat st {};
    const bool stated = ::fstat(fd, &st) == 0;
    // The error comes in as an argument, so it is built from errno before close() can change it.
    const auto close_and = [fd](FontError e) {
        ::close(fd);
        return e;
    };
    if (!stated) throw close_and(unreadable());
    if (!S_ISREG(st.st_mode))
        throw close_and(FontError("the font " + path + " is " +
                                  (S_ISDIR(st.st_mode)    ? "a directory"
                                   : S_ISFIFO(st.st_mode) ? "a pipe"
                                   : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "a device"
                                                                                : "not a regular file") +
                                  ", not a font file" + package));
    if (st.st_size > kMostFontBytes)
        throw close_and(FontError("the font " + path + " is " + std::to_string(st.st_size) + " bytes, more than the " +
                                  std::to_string(kMostFontBytes >> 20) + " MiB a font file may be" + package));
    // The size stated, and a byte more to see that it has not grown.
    impl_->bytes.resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t got = 0;
    for (;;) {
        const ssize_t n = ::read(fd, impl_->bytes.data() + got, impl_->bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw close_and(unreadable());
        if (n == 0 || (got += static_cast<std::size_t>(n)) == impl_->bytes.size()) break;
    }
    ::close(fd);
    if (got > static_cast<std::size_t>(kMostFontBytes))
        throw FontError("the font " + path + " grew past the " + std::to_string(kMostFontBytes >> 20) +
                        " MiB a font file may be while it was read" + package);
    // Trimmed before FreeType gets the pointer; from then on the bytes must stay in place, as the
    // face keeps reading them.
    impl_->bytes.resize(got);
    if (FT_Init_FreeType(&impl_->library) != 0) throw FontError("FreeType does not start");
    if (FT_New_Memory_Face(impl_->library, impl_->bytes.data(), static_cast<FT_Long>(impl_->bytes.size()), 0,
                           &impl_->face) != 0 ||
        !FT_IS_SCALABLE(impl_->face))
        throw FontError(path + " is no font FreeType can scale" + package);
    FT_Select_Charmap(impl_->face, FT_ENCODING_UNICODE);
}

Font::~Font() = default;

std::vector<GlyphPlace> Font::line(std::string_view utf8, double em, double* advance) const {
    std::lock_guard lock(mutex_);
    const FT_F26Dot6 size = impl_->size(em);
    FT_Face face = impl_->face;
    std::vector<GlyphPlace> out;
    FT_Pos pen = 0;
    FT_UInt previous = 0;
    for (const char32_t c : code_points(utf8)) {
        FT_UInt glyph = FT_Get_Char_Index(face, c);
        if (glyph == 0) glyph = FT_Get_Char_Index(face, kReplacement);
        FT_Vector k;
        if (FT_HAS_KERNING(face) && previous != 0 && glyph != 0 &&
            FT_Get_Kerning(face, previous, glyph, FT_KERNING_UNFITTED, &k) == 0)
            pen += k.x;
        // Division truncates toward zero, so the signs are handled apart and halves go up in both:
        // 32 gives 1, -32 gives 0, -33 gives -1. The pen itself stays unrounded, or the errors
        // would add up along the line.
        const FT_Pos whole = pen >= 0 ? (pen + 32) / 64 : -((-pen + 31) / 64);  // the nearest whole cell
        out.push_back({glyph, static_cast<int>(whole)});
        pen += impl_->glyph_advance(size, glyph);
        previous = glyph;
    }
    if (advance) *advance = static_cast<double>(pen) / 64.0;
    return out;
}

Coverage Font::glyph(uint32_t glyph, double em) const {
    std::lock_guard lock(mutex_);
    impl_->size(em);
    FT_GlyphSlot slot = impl_->face->glyph;
    Coverage c;
    // A glyph that fails to load or has no outline comes back as an empty Coverage, which set()
    // skips.
    if (FT_Load_Glyph(impl_->face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
        slot->format != FT_GLYPH_FORMAT_OUTLINE || FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0)
        return c;
    const FT_Bitmap& b = slot->bitmap;
    c.width = static_cast<int>(b.width);
    c.height = static_cast<int>(b.rows);
    c.left = slot->bitmap_left;
    c.top = slot->bitmap_top;
    c.cells.resize(static_cast<size_t>(c.width) * c.height);
    for (int y = 0; y < c.height; ++y)
        std::memcpy(c.cells.data() + static_cast<size_t>(y) * c.width, b.buffer + static_cast<long>(y) * b.pitch,
                    static_cast<size_t>(c.width));
    return c;
}

Coverage Font::set(std::string_view utf8, double em) const {
    std::vector<std::pair<Coverage, int>> glyphs;  // each with its pen's place
    for (const GlyphPlace& g : line(utf8, em)) {
        Coverage c = glyph(g.glyph, em);
        // A space has no cells but has already moved the pen; kept, its empty box could stretch
        // the line's extent.
        if (c.width > 0 && c.height > 0) glyphs.emplace_back(std::move(c), g.x);
    }
    Coverage out;
    if (glyphs.empty()) return out;
    int x0 = INT_MAX, x1 = INT_MIN, top = INT_MIN, bottom = INT_MAX;  // bottom: the lowest edge above the baseline
    for (const auto& [c, x] : glyphs) {
        x0 = std::min(x0, x + c.left);
        x1 = std::max(x1, x + c.left + c.width);
        top = std::max(top, c.top);
        bottom = std::min(bottom, c.top - c.height);
    }
    out.width = x1 - x0;
    out.height = top - bottom;
    out.left = x0;
    out.top = top;
    out.cells.assign(static_cast<size_t>(out.width) * out.height, 0);
    for (const auto& [c, x] : glyphs)
        for (int y = 0; y < c.height; ++y)
            for (int k = 0; k < c.width; ++k) {
                // Rows run down from the line's top: a glyph with top 9 in a line with top 12
                // starts at row 3.
                uint8_t& cell = out.cells[static_cast<size_t>(top - c.top + y) * out.width + (x + c.left - x0 + k)];
                // Capped, as 128 + 128 would wrap to 0 in a byte.
                cell = static_cast<uint8_t>(std::min(255, cell + c.at(k, y)));
            }
    return out;
}

double Font::advance(std::string_view utf8, double em) const {
    double a = 0.0;
    line(utf8, em, &a);
    return a;
}

// Font units do not depend on the size set on the face, so no lock is taken: at em 16, 512 of 2048
// units gives 4 cells.
double Font::ascender(double em) const {
    return em * impl_->face->ascender / impl_->face->units_per_EM;
}

double Font::descender(double em) const {
    return em * impl_->face->descender / impl_->face->units_per_EM;
}

// The right end of the line becomes the top: width 10, height 4, left 1, top 3 turn into width 4,
// height 10, left -3, top 11.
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
