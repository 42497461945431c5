// The pieces every reader takes its fields apart with: numbers, columns,
// words, and a line counter that turns bad input into InputError.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexil::molecule {

std::string_view trim(std::string_view s);
// Columns first..last (1-based, inclusive) of a line, cut short where the
// line is; empty when the line ends before them.
std::string_view columns(std::string_view line, std::size_t first, std::size_t last);
// The whole (trimmed) text as a finite number, or nothing.
std::optional<double> to_double(std::string_view text);
std::optional<long> to_long(std::string_view text);
// The blank-separated words of a line, into `out` (cleared first).
void split_words(std::string_view line, std::vector<std::string_view>& out);
// The text with each control character (C0, DEL, C1) and each byte of no
// UTF-8 character written as \xHH (\t, \n, \r for those): nothing from a
// file reaches a terminal as a command to it.
std::string escaped(std::string_view s);
// A field or line as a message quotes it: in quotes, escaped, cut to its
// first kQuotedMost bytes (then followed by its length).
inline constexpr std::size_t kQuotedMost = 80;
std::string quoted(std::string_view s);
std::string lowercase(std::string_view s);
// The candidate nearest to a mistyped word (fewest letters changed, added,
// dropped or swapped), when it is near enough to be what was meant.
std::optional<std::string> nearest(std::string_view word, const std::vector<std::string>& candidates);

// Where a field stands, for the message when it is bad.
struct Place {
    const std::string& name;
    long line;
    [[noreturn]] void fail(const std::string& what) const;
};

// The longest line a line-based reader takes, its line end aside: a longer
// one is an error of its line, read no further than a byte past this.
inline constexpr std::size_t kMostLineBytes = std::size_t(1) << 20;

// The next line of `in` without its '\n', as std::getline, but stopping
// once it holds more than kMostLineBytes + 1 (a '\r' aside, too long);
// false at the end of the stream (or when the stream fails: bad()).
// `taken`, when given, counts the bytes taken from the stream, line end
// included.
bool read_line(std::istream& in, std::string& line, std::size_t* taken = nullptr);

// Where a line starts in a file: its byte and the count of lines before it.
struct LinePlace {
    std::int64_t byte = 0;
    long line = 0;
};

// Reads a text stream line by line, counting lines, dropping a carriage
// return before the line end and a UTF-8 byte order mark before the first;
// a line longer than kMostLineBytes is an InputError naming it.
class Lines {
  public:
    Lines(std::istream& in, std::string name) : in_(in), name_(std::move(name)) {}

    bool next(std::string& line);
    // The next line, where the file must go on: its end is a truncation.
    const std::string& need(const std::string& what);
    // Puts the line just read back, to be read again by next().
    void unread(const std::string& line) {
        pushed_back_ = line;
        pushed_back_bytes_ = last_bytes_;
        has_pushed_back_ = true;
        --number_;
    }

    long number() const { return number_; }
    // Where the next line to read starts (the one put back, if any); none
    // when the stream cannot tell (a pipe, compressed data).
    std::optional<LinePlace> place();
    // Reads on from a place that place() gave on this stream.
    void go_to(const LinePlace& at);
    // Reads ahead: up to `most` lines held past those given (and past a
    // line put back), fewer at the end of the stream or once they hold
    // kMostHeldBytes, for a reader to take many apart at once before it
    // reaches them; next() then gives them in turn as it would have read
    // them.  Returns how many are held.
    std::size_t ahead(std::size_t most);
    std::size_t held() const { return held_ends_.size() - given_; }
    // Held line k (0: the first), its line end, a carriage return before
    // it and a byte order mark before line 1 left out, and its number.
    std::string_view held_line(std::size_t k) const;
    long held_number(std::size_t k) const {
        return number_ + 1 + static_cast<long>(k) + (has_pushed_back_ ? 1 : 0);
    }
    // For a reader that took `count` whole lines from the stream itself,
    // with no line put back or held: counts them as read.
    bool can_take() const { return !has_pushed_back_ && held() == 0; }
    void took(long count) { number_ += count; }
    // The stream failed to read (a disk error): not an end of file.
    [[noreturn]] void fail_read() const;
    operator Place() const { return {name_, number_}; }  // the line just read
    std::istream& stream() { return in_; }
    const std::string& name() const { return name_; }
    [[noreturn]] void fail(const std::string& what) const;
    // For a line that is missing: names the line that should have been there.
    [[noreturn]] void fail_after(const std::string& what) const;

    // The text held ahead at most, a line past it aside.
    static constexpr std::size_t kMostHeldBytes = std::size_t(8) << 20;

  private:
    [[noreturn]] void too_long() const;
    std::string_view raw_held(std::size_t i) const {
        const std::size_t begin = i == 0 ? 0 : held_ends_[i - 1];
        return std::string_view(held_text_).substr(begin, held_ends_[i] - begin);
    }

    std::istream& in_;
    std::string name_;
    std::string line_;  // need()'s
    std::string pushed_back_;
    std::size_t pushed_back_bytes_ = 0, last_bytes_ = 0;  // as the stream held them
    long number_ = 0;
    bool has_pushed_back_ = false;
    // Lines read ahead, end to end as read_line gives them, the bytes each
    // took from the stream, and how many of them next() has given.
    std::string held_text_;
    std::vector<std::size_t> held_ends_, held_bytes_;
    std::size_t given_ = 0;
};

// Field checks shared by the readers; each fails at the place given.
double coordinate(const Place& at, std::string_view text, const char* axis);
// An element symbol in any letter case, D (deuterium) as hydrogen; 0 for
// anything else (digits, blanks, a stray letter).
int element_symbol(std::string_view text);
// An element symbol in any case, D as hydrogen.
int element(const Place& at, std::string_view text);
// An element symbol, or an atomic number when the text starts with a digit.
int symbol_or_number(const Place& at, std::string_view text);

}  // namespace vexil::molecule
