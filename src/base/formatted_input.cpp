/*
 * Reads numbers, words and single characters from a FILE or a string, as a format string directs.
 * scan() walks the directives and passes them to whole(), real() or word(), which take their
 * characters from get(). A refused number goes back through unget() and unget_all(), so the next
 * read starts at that text. The characters put back are kept in the object and carry over from one
 * scan() to the next.
 */
#include "base/formatted_input.h"

#include <cstdlib>

namespace vexil {

namespace {

// Plain ASCII tests that do not depend on the locale; EOF matches none of them and passes through
// lower() unchanged.
bool is_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
int lower(int c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

}  // namespace

int FormattedInput::get() {
    // Characters put back come first, last in first out. The casts keep a byte such as 0xFF apart
    // from EOF.
    if (backs_ > 0) return static_cast<unsigned char>(back_[--backs_]);
    if (file_) return std::getc(file_);
    return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_++]) : EOF;
}

void FormattedInput::unget(int c) {
    if (c != EOF && backs_ < static_cast<int>(sizeof back_)) back_[backs_++] = static_cast<char>(c);
}

// Goes backwards because back_ is a stack: the first character must be pushed last to be read
// first.
void FormattedInput::unget_all(const std::string& chars) {
    for (auto it = chars.rbegin(); it != chars.rend(); ++it) unget(static_cast<unsigned char>(*it));
}

bool FormattedInput::skip_space() {
    int c;
    while (is_space(c = get())) {
    }
    if (c == EOF) return false;
    unget(c);
    return true;
}

bool FormattedInput::whole(long* out) {
    std::string taken;
    int c = get();
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        taken += static_cast<char>(c);
        c = get();
    }
    if (!is_digit(c)) {
        // The later character goes back before the sign: for "-x" first x, then -, so the next
        // read sees "-x" again.
        unget(c);
        unget_all(taken);
        return false;
    }
    // Far past any 16-bit value the number saturates; the callers refuse it.
    long long v = 0;
    // Digits past the limit are still consumed, so none is left to be read as another number.
    for (; is_digit(c); c = get())
        if (v < 1000000000000LL) v = v * 10 + (c - '0');
    unget(c);
    *out = static_cast<long>(negative ? -v : v);
    return true;
}

// Takes the letters of `lower` (any case) as far as they match; true when
// all of them did.  The letters taken are appended to `taken`.
bool FormattedInput::match_word(const char* word, std::string& taken) {
    for (const char* w = word; *w; ++w) {
        int c = get();
        // The character that differs goes back here; those already matched stay in `taken` for the
        // caller to put back.
        if (lower(c) != *w) {
            unget(c);
            return false;
        }
        taken += static_cast<char>(c);
    }
    return true;
}

bool FormattedInput::real(double* out) {
    std::string taken;
    int c = get();
    if (c == '+' || c == '-') {
        taken += static_cast<char>(c);
        c = get();
    }
    unget(c);
    const std::string sign = taken;
    if (lower(c) == 'i' || lower(c) == 'n') {
        // Infinity and not-a-number, as formatted input accepts them.
        std::string letters;
        bool ok;
        if (lower(c) == 'i') {
            ok = match_word("inf", letters);
            std::string more;
            // "infix" gives infinity and leaves "ix" unread.
            if (ok && !match_word("inity", more)) unget_all(more);
            else letters += more;
        } else {
            ok = match_word("nan", letters);
        }
        if (!ok) {
            unget_all(letters);
            unget_all(sign);
            return false;
        }
        *out = std::strtod((sign + letters).c_str(), nullptr);
        return true;
    }
    bool digits = false;
    for (c = get(); is_digit(c); c = get()) {
        taken += static_cast<char>(c);
        digits = true;
    }
    if (c == '.') {
        taken += '.';
        for (c = get(); is_digit(c); c = get()) {
            taken += static_cast<char>(c);
            digits = true;
        }
    }
    // A lone "." or "-." is no number, while "5." and ".5" are.
    if (!digits) {
        unget(c);
        unget_all(taken);
        return false;
    }
    if (c == 'e' || c == 'E') {
        std::string exponent(1, static_cast<char>(c));
        c = get();
        if (c == '+' || c == '-') {
            exponent += static_cast<char>(c);
            c = get();
        }
        if (is_digit(c)) {
            for (; is_digit(c); c = get()) exponent += static_cast<char>(c);
            taken += exponent;
        } else {
            // No exponent digits: the letter belongs to the text that follows.
            unget(c);
            unget_all(exponent);
            // Reads the e again so that the unget() below fits both paths: "1e+x" gives 1 and
            // leaves "e+x".
            c = get();
        }
    }
    unget(c);
    *out = std::strtod(taken.c_str(), nullptr);
    return true;
}

bool FormattedInput::word() {
    int c;
    while ((c = get()) != EOF && !is_space(c)) {
    }
    unget(c);
    return true;
}

// The directive alone picks the cast, so the targets must match the format in type and order. With
// "dd", the text "12 x" stores 12, returns 1 and leaves x unread.
int FormattedInput::scan(const char* format, std::initializer_list<Target> targets) {
    const Target* next = targets.begin();
    int stored = 0;
    for (const char* f = format; *f; ++f) {
        if (*f == ' ') {
            skip_space();
            continue;
        }
        if (*f == 'c') {
            int c = get();
            if (c == EOF) return stored == 0 ? -1 : stored;
            *static_cast<char*>((next++)->value) = static_cast<char>(c);
            ++stored;
            continue;
        }
        if (!skip_space()) return stored == 0 ? -1 : stored;
        if (*f == 's') {
            word();
        } else if (*f == 'd') {
            if (!whole(static_cast<long*>((next++)->value))) return stored;
            ++stored;
        } else if (*f == 'f') {
            if (!real(static_cast<double*>((next++)->value))) return stored;
            ++stored;
        }
    }
    return stored;
}

}  // namespace vexil
