// The words of a CIF text, one at a time, without building the document:
// block headers, loop_, tags and values (bare, quoted, text fields), as
// views into the text; comments skipped.  What the mmCIF reader streams its
// tables with.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vexil::molecule {

// What is wrong with the text, and the line (from 1) where.
class CifSyntaxError : public std::runtime_error {
  public:
    CifSyntaxError(long line, const std::string& what)
        : std::runtime_error("line " + std::to_string(line) + ": " + what), line_(line) {}
    long line() const { return line_; }

  private:
    long line_;
};

struct CifToken {
    enum Kind { end, block, loop, save, global, stop, tag, value };
    Kind kind = end;
    // block: the name after data_; save: the name after save_ (empty: the
    // frame's end); value: as written, quotes and a text field's semicolons
    // kept; else the word itself.
    std::string_view text;
    long line = 0;  // where it starts
};

class CifTokens {
  public:
    // From `offset` of `text`, which is on line `line`.
    explicit CifTokens(std::string_view text, std::size_t offset = 0, long line = 1)
        : text_(text), at_(offset), line_(line) {}

    // The next word; kind end at the end of the text.  Throws
    // CifSyntaxError on a quoted value or text field left open.
    CifToken next();

    // Where the next word is looked for.
    std::size_t offset() const { return at_; }
    long line() const { return line_; }

  private:
    void skip_blanks();

    std::string_view text_;
    std::size_t at_;
    long line_;
};

// A value as written is null: a bare ? or . alone.
inline bool cif_null(std::string_view v) { return v.size() == 1 && (v[0] == '?' || v[0] == '.'); }

// A value's text: quotes and a text field's semicolons taken off; a null
// is empty.
std::string_view cif_text(std::string_view v);

}  // namespace vexil::molecule
