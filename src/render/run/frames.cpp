/*
 * Turns the text of the frame, shard and output name options into checked values, and answers
 * questions about them with integer arithmetic. The parsers read numbers through one strict
 * digits-only routine, and text they reject ends in a std::invalid_argument that quotes the option
 * and its text. The queries rely on what the parsers refuse, such as a zero step or a zero shard
 * count, since they divide by these without looking again. An output name is split once into
 * literals and conversions, then put together anew for each picture.
 */
#include "render/run/frames.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace vexil::render {

namespace {

// Being noreturn, it lets callers go on as if their check had passed, for instance reading an
// optional right after testing it.
[[noreturn]] void refuse(std::string_view option, std::string_view text, const std::string& why) {
    throw std::invalid_argument(std::string(option) + " '" + std::string(text) + "': " + why);
}

bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// A non-negative decimal number written with digits only: no sign, no
// spaces, nothing after it, at most kFrameLimit.
std::optional<long> number(std::string_view s) {
    if (!all_digits(s)) return std::nullopt;
    long value = 0;
    // from_chars would take a leading minus, which the digits check has already ruled out.
    // Overflow is reported in `ec`, so it is tested before `value` is compared with the limit.
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size() || value > kFrameLimit) return std::nullopt;
    return value;
}

const char kTooLarge[] = "too large (at most 10^18)";

// One field of a slice: empty for an open end.
std::optional<long> slice_field(std::string_view field, std::string_view text, const char* what) {
    // An open end stays distinct from 0, so the caller picks the default: start becomes 0, step
    // becomes 1, and stop remains unset.
    if (field.empty()) return std::nullopt;
    if (field.front() == '-') refuse("--frames", text, std::string("negative ") + what + " (frames count from 0)");
    std::optional<long> n = number(field);
    if (!n) {
        // A field made only of digits can fail in number() only by its size, so this message is
        // kept apart from the one for malformed text.
        if (all_digits(field)) refuse("--frames", text, std::string(what) + " is " + kTooLarge);
        refuse("--frames", text, std::string(what) + " '" + std::string(field) + "' is not a number");
    }
    return n;
}

}  // namespace

bool FrameSlice::contains(long frame) const {
    if (frame < start || (stop && frame >= *stop)) return false;
    // The test above ensures frame >= start, so the remainder is never negative. With start 2 and
    // step 3, frames 2, 5 and 8 pass.
    return (frame - start) % step == 0;
}

bool FrameSlice::over(long frame) const {
    if (!stop) return false;
    if (*stop <= start) return true;
    // The last frame really selected, which may lie well before stop: for 2:10:3 it is 2 + 7 / 3 *
    // 3 = 8, so frame 9 is already over. A frame between two selected ones is not over, though
    // contains() rejects it.
    long last = start + (*stop - 1 - start) / step * step;
    return frame > last;
}

// Also true for an empty slice. 5:8:3 selects only frame 5, as the next one, 8, is the excluded
// stop; an open stop always counts as several.
bool FrameSlice::at_most_one() const { return stop && (*stop <= start || *stop - start <= step); }

FrameSlice parse_frames(std::string_view text) {
    if (text == "all") return {};
    std::size_t first = text.find(':');
    if (first == std::string_view::npos)
        refuse("--frames", text, "expected 'all' or START:STOP[:STEP] (use --frame N for one frame)");
    std::string_view rest = text.substr(first + 1);
    std::size_t second = rest.find(':');
    if (second != std::string_view::npos && rest.find(':', second + 1) != std::string_view::npos)
        refuse("--frames", text, "more than three fields");

    FrameSlice slice;
    slice.start = slice_field(text.substr(0, first), text, "start").value_or(0);
    // Without a second colon `second` is npos, and substr then takes all of `rest` as the stop.
    slice.stop = slice_field(rest.substr(0, second), text, "stop");
    if (second != std::string_view::npos) {
        std::string_view step = rest.substr(second + 1);
        if (!step.empty() && step.front() == '-')
            refuse("--frames", text, "negative step (frames are read front to back)");
        slice.step = slice_field(step, text, "step").value_or(1);
        if (slice.step == 0) refuse("--frames", text, "step is zero");
    }
    if (slice.stop && *slice.stop <= slice.start) refuse("--frames", text, "selects no frame (stop is not after start)");
    return slice;
}

long parse_frame(std::string_view text) {
    if (!text.empty() && text.front() == '-') refuse("--frame", text, "negative (frames count from 0)");
    const std::optional<long> n = number(text);
    if (!n) refuse("--frame", text, all_digits(text) ? std::string(kTooLarge) : "not a whole number");
    return *n;
}

Shard::Range Shard::block(long pictures, long group) const {
    // In 128 bits: index, count and the number of groups each go up to 10^18.
    using Wide = unsigned __int128;
    // Rounds up without adding group - 1 to pictures, a sum that could overflow.
    const long groups = pictures / group + (pictures % group != 0);
    auto start = [&](long i) {
        const long g = static_cast<long>(Wide(i) * Wide(groups) / Wide(count));
        return static_cast<long>(std::min<Wide>(Wide(g) * Wide(group), Wide(pictures)));
    };
    // A shard ends where the next begins, so the blocks cover every picture once and split no
    // group. With 10 pictures in groups of 4 there are 3 groups; two shards get 0 to 3 and 4 to 9,
    // the last end cut from 12 to 10.
    return {start(index), start(index + 1)};
}

bool Shard::contains(long picture, long pictures, long group) const {
    if (mode == ShardMode::interleaved) return picture % count == index;
    const Range r = block(pictures, group);
    return picture >= r.first && picture < r.end;
}

Shard parse_shard(std::string_view text) {
    std::size_t slash = text.find('/');
    if (slash == std::string_view::npos) refuse("--shard", text, "expected I/N, shard I of N");
    std::string_view i = text.substr(0, slash), n = text.substr(slash + 1);
    std::optional<long> index = number(i), count = number(n);
    if (!index || !count) {
        // Both parts must be digits here; otherwise the fault may be the form and not the size.
        if (all_digits(i) && all_digits(n)) refuse("--shard", text, std::string("a number is ") + kTooLarge);
        refuse("--shard", text, "expected I/N with I and N whole numbers");
    }
    if (*count == 0) refuse("--shard", text, "N is zero");
    if (*index >= *count) refuse("--shard", text, "I must be below N (shards count from 0)");
    return {*index, *count};
}

OutputPattern::OutputPattern(std::string_view text) {
    if (text.empty()) refuse("-o", text, "empty file name");
    // literals_ holds one entry more than conversion_ throughout, as each conversion opens a new,
    // possibly empty, literal after it. name() indexes by this.
    literals_.emplace_back();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            literals_.back() += text[i];
            continue;
        }
        std::size_t begin = i++;
        if (i < text.size() && text[i] == '%') {
            literals_.back() += '%';
            continue;
        }
        Conversion c;
        // Flags may come in any order and repeat. A leading 0 is taken here, so %05d gives the
        // zero flag and width 5.
        for (; i < text.size(); ++i) {
            char ch = text[i];
            if (ch == '-') c.left = true;
            else if (ch == '0') c.zero = true;
            else if (ch == '+') c.plus = true;
            else if (ch == ' ') c.space = true;
            else break;
        }
        auto digits = [&](int& into) {
            std::size_t from = i;
            while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
            // Two digits at most also keep stoi within range. No digits give 0, so "%.d" means
            // precision 0.
            if (i - from > 2) refuse("-o", text, "field width or precision above 99");
            into = from == i ? 0 : std::stoi(std::string(text.substr(from, i - from)));
        };
        digits(c.width);
        if (i < text.size() && text[i] == '.') {
            ++i;
            digits(c.precision);
        }
        if (i >= text.size()) refuse("-o", text, "'%' at the end (write %% for a percent sign)");
        if (text[i] != 'd' && text[i] != 'i' && text[i] != 'f')
            refuse("-o", text,
                   "'" + std::string(text.substr(begin, i + 1 - begin)) +
                       "' is not a conversion vexil knows (%d for the picture's number, %f for the frame's index,"
                       " with flags - 0 + space, a width and a precision; %% for a percent sign)");
        c.frame = text[i] == 'f';
        // %d and %i both stand for the picture's number, so a name with one of each is refused
        // too.
        for (const Conversion& other : conversion_)
            if (other.frame == c.frame)
                refuse("-o", text, c.frame ? "more than one %f (the name takes the frame's index once)"
                                           : "more than one %d (the name takes the picture's number once)");
        conversion_.push_back(c);
        ++conversions_;
        literals_.emplace_back();
    }
}

std::string OutputPattern::field(const Conversion& c, long value) {
    // The conversion as printf does it: sign, at least `precision` digits,
    // then padding to `width` with spaces (either side) or zeros after the
    // sign; a precision turns the zero flag off, and 0 with precision 0 has
    // no digits.
    unsigned long magnitude = value < 0 ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    std::string digits;
    if (!(magnitude == 0 && c.precision == 0)) digits = std::to_string(magnitude);
    if (c.precision > 0 && digits.size() < static_cast<std::size_t>(c.precision))
        digits.insert(0, c.precision - digits.size(), '0');
    std::string sign = value < 0 ? "-" : c.plus ? "+" : c.space ? " " : "";
    std::size_t length = sign.size() + digits.size();
    // Compared before subtracting, because the unsigned difference would wrap when the text is
    // already wider than the field.
    std::size_t pad = static_cast<std::size_t>(c.width) > length ? c.width - length : 0;
    if (c.left) return sign + digits + std::string(pad, ' ');
    // A negative precision means none was given. Width 5 with the zero flag turns 42 into 00042;
    // with precision 3 as well, it falls through to spaces and gives "  042".
    if (c.zero && c.precision < 0) return sign + std::string(pad, '0') + digits;
    return std::string(pad, ' ') + sign + digits;
}

std::string OutputPattern::name(long picture, long frame) const {
    // For "frames/%05d.png" the literals are "frames/" and ".png", so picture 7 becomes
    // frames/00007.png.
    std::string out = literals_[0];
    for (std::size_t k = 0; k < conversion_.size(); ++k)
        out += field(conversion_[k], conversion_[k].frame ? frame : picture) + literals_[k + 1];
    return out;
}

OutputPattern output_pattern_for(std::string_view text, const FrameSlice& frames) {
    OutputPattern pattern(text);
    if (!pattern.numbered() && !frames.at_most_one())
        refuse("-o", text,
               "several frames need a %d in the file name for the picture's number (e.g. frames/%05d.png; %f is the "
               "frame's index)");
    return pattern;
}

}  // namespace vexil::render
