#include "molecule/text.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <istream>

#include "molecule/elements.h"
#include "molecule/read.h"

namespace vexil::molecule {

std::string_view trim(std::string_view s) {
    const char* blanks = " \t\r\n\v\f";
    std::string_view::size_type b = s.find_first_not_of(blanks);
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(blanks) - b + 1);
}

// `first` must be at least 1. A line of 30 characters asked for columns 29 to 36 gives its last
// two.
std::string_view columns(std::string_view line, std::size_t first, std::size_t last) {
    if (line.size() < first) return {};
    return line.substr(first - 1, last - first + 1);
}

std::optional<double> to_double(std::string_view text) {
    text = trim(text);
    // from_chars() takes no leading plus sign, so one is removed here.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return std::nullopt;
    double v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The parse must use up the text, so "1.5x" is refused. from_chars() also reads "inf" and
    // "nan", which the finite check turns away.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<long> to_long(std::string_view text) {
    text = trim(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return std::nullopt;
    long v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // "12.0" stops at the point and gives nothing, as does a value too large for long.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

namespace {

// std::isspace in the "C" locale, without the call: it is the reading's inner loop.
bool blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

// The words are views into `line` and go stale when its buffer changes. Clearing `out` keeps its
// capacity, so a caller that reuses it saves allocations.
void split_words(std::string_view line, std::vector<std::string_view>& out) {
    out.clear();
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && blank(line[i])) ++i;
        std::size_t b = i;
        while (i < line.size() && !blank(line[i])) ++i;
        // After trailing blanks both indices stand at the end, and no empty word is added.
        if (i > b) out.push_back(line.substr(b, i - b));
    }
}

namespace {

// The length of the UTF-8 character at s[i] that is no control character,
// or 0: a control character (C0, DEL, C1) or a byte of no character.
std::size_t printable_at(std::string_view s, std::size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) return b >= 0x20 && b != 0x7f ? 1 : 0;
    const std::size_t more = (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xe ? 2 : (b >> 3) == 0x1e ? 3 : 0;
    if (more == 0 || i + more >= s.size()) return 0;
    uint32_t c = b & (0x3f >> more);
    for (std::size_t k = 1; k <= more; ++k) {
        const auto t = static_cast<unsigned char>(s[i + k]);
        if ((t >> 6) != 0x2) return 0;
        c = (c << 6) | (t & 0x3f);
    }
    static constexpr uint32_t kLeast[4] = {0, 0x80, 0x800, 0x10000};
    if (c < kLeast[more] || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff) || (c >= 0x80 && c < 0xa0)) return 0;
    return more + 1;
}

}  // namespace

std::string escaped(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        if (const std::size_t n = printable_at(s, i)) {
            out.append(s.substr(i, n));
            i += n;
            continue;
        }
        static constexpr char kHex[] = "0123456789abcdef";
        const auto b = static_cast<unsigned char>(s[i++]);
        out += b == '\t' ? "\\t" : b == '\n' ? "\\n" : b == '\r' ? "\\r" : std::string{'\\', 'x', kHex[b >> 4], kHex[b & 15]};
    }
    return out;
}

std::string quoted(std::string_view s) {
    if (s.size() <= kQuotedMost) return "'" + escaped(s) + "'";
    // A long line is cut where a character starts, not inside one.
    std::size_t cut = kQuotedMost;
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
    return "'" + escaped(s.substr(0, cut)) + "...' (" + std::to_string(s.size()) + " bytes)";
}

std::string lowercase(std::string_view s) {
    std::string out;
    for (char c : s) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

namespace {

// Letters changed, added, dropped or two neighbours swapped.
std::size_t edit_distance(std::string_view a, std::string_view b) {
    // d[i][j] is the number of edits between the first i letters of `a` and the first j of `b`.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            // A swap of neighbours costs one edit: "ab" to "ba" takes d[0][0] + 1 = 1, where two
            // changes would cost 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

}  // namespace

std::optional<std::string> nearest(std::string_view word, const std::vector<std::string>& candidates) {
    std::optional<std::string> best;
    std::size_t best_distance = 0;
    const std::string w = lowercase(word);
    for (const std::string& c : candidates) {
        const std::size_t d = edit_distance(w, lowercase(c));
        // The strict comparison keeps the earlier candidate on a tie.
        if (!best || d < best_distance) best = c, best_distance = d;
    }
    // Near enough: at most two edits, and fewer than a third of the word.
    if (best && best_distance == 0 && *best != word) return best;  // another letter case
    // One edit needs a word of at least three letters, two edits at least six. A word that matches
    // its candidate exactly gets no suggestion.
    if (!best || best_distance == 0 || best_distance > 2 || 3 * best_distance > w.size()) return std::nullopt;
    return best;
}

bool read_line(std::istream& in, std::string& line, std::size_t* taken) {
    line.clear();
    if (taken) *taken = 0;
    // In pieces, so that a line without an end (NUL bytes, /dev/zero) stops
    // a byte past the bound instead of taking all memory.
    char piece[4096];
    for (;;) {
        in.getline(piece, sizeof piece);
        const auto got = static_cast<std::size_t>(in.gcount());
        if (taken) *taken += got;
        if (!in.fail()) {  // the line end found and taken (not stored), or the end of the last line
            line.append(piece, in.eof() ? got : got - 1);
            return true;
        }
        if (in.bad()) return false;
        if (in.eof()) return !line.empty();  // nothing more; a full piece before it was the last line
        // the piece is full and the line goes on
        line.append(piece, got);
        in.clear();
        if (line.size() > kMostLineBytes + 1) return true;  // too long even without a '\r'
    }
}

void Lines::too_long() const {
    throw InputError(name_, number_, "line " + std::to_string(number_) + " is longer than " +
                                         std::to_string(kMostLineBytes) + " bytes (1 MiB), the longest line read");
}

bool Lines::next(std::string& line) {
    ++number_;
    if (has_pushed_back_) {
        has_pushed_back_ = false;
        line = pushed_back_;
        return true;
    }
    if (given_ < held_ends_.size()) {
        last_bytes_ = held_bytes_[given_];
        line.assign(raw_held(given_++));
    } else if (!read_line(in_, line, &last_bytes_)) {
        // A stream that fails to read (a disk error, a directory) is not a
        // file that ends: say so rather than take what came so far.
        if (in_.bad()) fail_read();
        --number_;
        return false;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > kMostLineBytes) too_long();
    // A byte order mark some editors put before UTF-8 text is no part of it.
    if (number_ == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    return true;
}

std::optional<LinePlace> Lines::place() {
    if (in_.fail()) {
        if (held() == 0 || in_.bad()) return std::nullopt;  // at the end, or gone bad
        in_.clear();  // every line read ahead: the end is no place
    }
    const std::streampos at = in_.tellg();
    if (at == std::streampos(-1)) return std::nullopt;
    std::int64_t behind = has_pushed_back_ ? static_cast<std::int64_t>(pushed_back_bytes_) : 0;
    for (std::size_t i = given_; i < held_bytes_.size(); ++i) behind += static_cast<std::int64_t>(held_bytes_[i]);
    return LinePlace{static_cast<std::int64_t>(at) - behind, number_};
}

void Lines::go_to(const LinePlace& at) {
    in_.clear();
    in_.seekg(at.byte);
    if (!in_) fail_read();
    has_pushed_back_ = false;
    held_text_.clear();
    held_ends_.clear();
    held_bytes_.clear();
    given_ = 0;
    number_ = at.line;
}

std::size_t Lines::ahead(std::size_t most) {
    // What was given goes, so the text held stays within its bound.
    const std::size_t gone = given_ == 0 ? 0 : held_ends_[given_ - 1];
    held_text_.erase(0, gone);
    held_ends_.erase(held_ends_.begin(), held_ends_.begin() + static_cast<std::ptrdiff_t>(given_));
    held_bytes_.erase(held_bytes_.begin(), held_bytes_.begin() + static_cast<std::ptrdiff_t>(given_));
    for (std::size_t& end : held_ends_) end -= gone;
    given_ = 0;
    // A stream that fails is left to next() to name, when it gets there.
    std::string line;
    std::size_t taken = 0;
    while (held_ends_.size() < most && held_text_.size() < kMostHeldBytes && read_line(in_, line, &taken)) {
        held_text_ += line;
        held_ends_.push_back(held_text_.size());
        held_bytes_.push_back(taken);
    }
    return held_ends_.size();
}

std::string_view Lines::held_line(std::size_t k) const {
    std::string_view line = raw_held(given_ + k);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (held_number(k) == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
    return line;
}

// The reference is to `line_`, which the next call of need() overwrites.
const std::string& Lines::need(const std::string& what) {
    if (!next(line_)) fail_after("file ends before " + what);
    return line_;
}

void Place::fail(const std::string& what) const { throw InputError(name, line, what); }

void Lines::fail(const std::string& what) const { throw InputError(name_, number_, what); }

void Lines::fail_read() const {
    // A stream need not set errno when it fails; EIO then stands in, so the message does not
    // report success.
    throw InputError(name_, 0, std::string("cannot read: ") + std::strerror(errno ? errno : EIO));
}

void Lines::fail_after(const std::string& what) const { throw InputError(name_, number_ + 1, what); }

double coordinate(const Place& at, std::string_view text, const char* axis) {
    std::optional<double> v = to_double(text);
    if (!v) {
        std::string_view t = trim(text);
        at.fail(std::string(axis) + " coordinate " +
                   (t.empty() ? std::string("is missing") : quoted(t) + " is not a number"));
    }
    return *v;
}

int element_symbol(std::string_view text) {
    if (text.size() == 1 && (text[0] == 'D' || text[0] == 'd')) return 1;
    return elements::atomic_number(text);
}

int element(const Place& at, std::string_view text) {
    text = trim(text);
    if (text.empty()) at.fail("element is missing");
    int z = element_symbol(text);
    if (z == 0) at.fail("unknown element " + quoted(text));
    return z;
}

// The first character decides: "6" is read as a number and "6C" is refused, while "-1" goes to
// element() as a symbol.
int symbol_or_number(const Place& at, std::string_view text) {
    text = trim(text);
    if (!text.empty() && std::isdigit(static_cast<unsigned char>(text.front()))) {
        std::optional<long> z = to_long(text);
        if (!z || *z < 1 || *z > elements::kCount) at.fail("unknown element " + quoted(text));
        return static_cast<int>(*z);
    }
    return element(at, text);
}

}  // namespace vexil::molecule
