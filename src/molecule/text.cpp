#include "molecule/text.h"

#include <cctype>
#include <charconv>
#include <cmath>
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

std::string_view columns(std::string_view line, std::size_t first, std::size_t last) {
    if (line.size() < first) return {};
    return line.substr(first - 1, last - first + 1);
}

std::optional<double> to_double(std::string_view text) {
    text = trim(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return std::nullopt;
    double v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<long> to_long(std::string_view text) {
    text = trim(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return std::nullopt;
    long v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

void split_words(std::string_view line, std::vector<std::string_view>& out) {
    out.clear();
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        std::size_t b = i;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        if (i > b) out.push_back(line.substr(b, i - b));
    }
}

std::string quoted(std::string_view s) { return "'" + std::string(s) + "'"; }

std::string lowercase(std::string_view s) {
    std::string out;
    for (char c : s) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool Lines::next(std::string& line) {
    if (pushed_back_) {
        pushed_back_ = false;
        ++number_;
        line = line_;
        return true;
    }
    if (!std::getline(in_, line)) return false;
    ++number_;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line_ = line;
    return true;
}

const std::string& Lines::need(const std::string& what) {
    if (!next(line_)) fail_after("file ends before " + what);
    return line_;
}

void Lines::fail(const std::string& what) const { throw InputError(name_, number_, what); }

void Lines::fail_after(const std::string& what) const { throw InputError(name_, number_ + 1, what); }

double coordinate(const Lines& lines, std::string_view text, const char* axis) {
    std::optional<double> v = to_double(text);
    if (!v) {
        std::string_view t = trim(text);
        lines.fail(std::string(axis) + " coordinate " +
                   (t.empty() ? std::string("is missing") : quoted(t) + " is not a number"));
    }
    return *v;
}

int element(const Lines& lines, std::string_view text) {
    text = trim(text);
    if (text.empty()) lines.fail("element is missing");
    int z = elements::atomic_number(text);
    if (z == 0) lines.fail("unknown element " + quoted(text));
    return z;
}

int symbol_or_number(const Lines& lines, std::string_view text) {
    text = trim(text);
    if (!text.empty() && std::isdigit(static_cast<unsigned char>(text.front()))) {
        std::optional<long> z = to_long(text);
        if (!z || *z < 1 || *z > elements::kCount) lines.fail("unknown element " + quoted(text));
        return static_cast<int>(*z);
    }
    return element(lines, text);
}

}  // namespace vexil::molecule
