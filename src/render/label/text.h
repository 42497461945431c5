// Text set in a font with FreeType: one line, hinting off, antialiased, as
// a grid of coverage.  FreeType computes coverage in integers from the
// font's outlines, so with the same FreeType and font the cells are the
// same on every machine.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vexil::label {

// The font every label and the colour bar are set in, unless --font names
// another.
inline constexpr const char* kDefaultFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The largest font file read: the largest fonts in use are a few tens of
// megabytes.
inline constexpr long kMostFontBytes = 64L << 20;

// A font that cannot be read, is not a regular file of at most
// kMostFontBytes, or is no font; the message names the file and the package
// that holds the default one.
struct FontError : std::runtime_error {
    explicit FontError(const std::string& what, int error_number = 0)
        : std::runtime_error(what), error_number(error_number) {}
    int error_number;  // errno when the file cannot be read; 0 when it is no font
};

// Coverage of a line of text, 0 (none) to 255 (full), one byte a cell, rows
// top first.  Cell (0, 0) lies `left` cells right of the pen's start and
// `top` cells above the baseline (y grows downwards below it).
struct Coverage {
    int width = 0, height = 0;
    int left = 0, top = 0;
    std::vector<uint8_t> cells;

    uint8_t at(int x, int y) const { return cells[static_cast<size_t>(y) * width + x]; }
};

// A glyph on a line: the font's glyph number and where its pen stands, in
// whole cells from the line's start.
struct GlyphPlace {
    uint32_t glyph;
    int x;
};

class Font {
  public:
    // Throws FontError.
    explicit Font(const std::string& path);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // The glyphs of `utf8` on one line at `em` cells to the em (bytes that
    // are no UTF-8 are set as U+FFFD, a character the font lacks as its
    // replacement glyph): the pen moves by the unhinted advances and the
    // kerning, and each glyph stands at the pen's nearest whole cell, so one
    // glyph's coverage serves wherever it stands.  `advance`: the pen's
    // advance over the line, in cells.  Every call here is safe from several
    // threads.
    std::vector<GlyphPlace> line(std::string_view utf8, double em, double* advance = nullptr) const;
    // A glyph's coverage with the pen at the origin.
    Coverage glyph(uint32_t glyph, double em) const;
    // The glyphs of line() put together (their coverage adds up where they
    // overlap, as two half-covered edges that meet make one covered cell).
    Coverage set(std::string_view utf8, double em) const;
    // The pen's advance over `utf8`, in cells.
    double advance(std::string_view utf8, double em) const;
    // The font's ascender and descender (below the baseline: negative), in
    // cells at `em` to the em.
    double ascender(double em) const;
    double descender(double em) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    mutable std::mutex mutex_;  // a FreeType face is used by one thread at a time
};

// The code points of `utf8`; a byte that starts no valid sequence becomes
// U+FFFD.
std::vector<char32_t> code_points(std::string_view utf8);

// `c` turned a quarter turn counter-clockwise: a line read from bottom to
// top.  `left` and `top` place it as the turned line would be placed.
Coverage turned(const Coverage& c);

}  // namespace vexil::label
