/*
 * Cuts CIF text into words in one forward pass, keeping just a position and a line number between
 * calls. Each call of next() steps over blanks and comments, then tells the word's kind from how
 * it starts: text field, quoted value, tag, reserved word, else plain value. Words are views into
 * the caller's text, which must outlive them. Values keep their delimiters, so cif_null can tell a
 * bare ? from a quoted one before cif_text strips them.
 */
#include "molecule/cif_tokens.h"

#include <cctype>

namespace vexil::molecule {

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// `word` starts with the reserved `prefix` in any letter case.
bool starts(std::string_view word, std::string_view prefix) {
    if (word.size() < prefix.size()) return false;
    // Only the word is lowered, so the prefix must be given in lower case.
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(word[i])) != prefix[i]) return false;
    return true;
}

}  // namespace

void CifTokens::skip_blanks() {
    while (at_ < text_.size()) {
        const char c = text_[at_];
        // Lines are counted at \n alone, so a CRLF counts once.
        if (c == '\n') {
            ++line_;
            ++at_;
        } else if (blank(c)) {
            ++at_;
        } else if (c == '#') {  // a comment, to the end of its line
            while (at_ < text_.size() && text_[at_] != '\n') ++at_;
        } else {
            return;
        }
    }
}

CifToken CifTokens::next() {
    skip_blanks();
    CifToken t;
    t.line = line_;
    if (at_ >= text_.size()) return t;
    const std::size_t start = at_;
    const char c = text_[at_];
    // Elsewhere in a line a semicolon just begins a bare value.
    const bool line_start = start == 0 || text_[start - 1] == '\n' || text_[start - 1] == '\r';
    if (c == ';' && line_start) {
        // A text field: to the next line that starts with a semicolon.
        std::size_t p = start + 1;
        for (;;) {
            p = text_.find('\n', p);
            if (p == std::string_view::npos) throw CifSyntaxError(t.line, "a text field (;) is never closed");
            ++line_;
            ++p;
            if (p < text_.size() && text_[p] == ';') break;
        }
        at_ = p + 1;
        t.kind = CifToken::value;
        t.text = text_.substr(start, at_ - start);
        return t;
    }
    if (c == '\'' || c == '"') {
        // Closed by the same quote followed by a blank or the end.
        std::size_t p = start + 1;
        for (;; ++p) {
            if (p >= text_.size() || text_[p] == '\n' || text_[p] == '\r')
                throw CifSyntaxError(t.line, std::string("a quoted value (") + c + ") is never closed on its line");
            // In 'it's here' the quote before the s does not close the value; the last one does.
            if (text_[p] == c && (p + 1 == text_.size() || blank(text_[p + 1]))) break;
        }
        at_ = p + 1;
        t.kind = CifToken::value;
        t.text = text_.substr(start, at_ - start);
        return t;
    }
    std::size_t p = start;
    while (p < text_.size() && !blank(text_[p])) ++p;
    at_ = p;
    t.text = text_.substr(start, p - start);
    if (c == '_') {
        t.kind = CifToken::tag;
    } else if (starts(t.text, "data_")) {
        t.kind = CifToken::block;
        t.text.remove_prefix(5);
    } else if (starts(t.text, "save_")) {
        t.kind = CifToken::save;
        // The length tests below accept the exact word alone: loop_x becomes a plain value.
        t.text.remove_prefix(5);
    } else if (t.text.size() == 5 && starts(t.text, "loop_")) {
        t.kind = CifToken::loop;
    } else if (t.text.size() == 7 && starts(t.text, "global_")) {
        t.kind = CifToken::global;
    } else if (t.text.size() == 5 && starts(t.text, "stop_")) {
        t.kind = CifToken::stop;
    } else {
        t.kind = CifToken::value;
    }
    return t;
}

std::string_view cif_text(std::string_view v) {
    if (v.empty() || cif_null(v)) return {};
    if (v[0] == '"' || v[0] == '\'') return v.substr(1, v.size() - 2);
    if (v[0] == ';' && v.size() > 2 && v[v.size() - 2] == '\n') {
        // The line break before the closing semicolon is part of the delimiter: ";ab\n;" has 5
        // characters and 5 - 3 leaves "ab"; with \r\n it has 6, and 6 - 4 leaves the same.
        const bool crlf = v[v.size() - 3] == '\r';
        return v.substr(1, v.size() - (crlf ? 4 : 3));
    }
    return v;
}

}  // namespace vexil::molecule
