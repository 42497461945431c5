/*
 * Reads text from a stream through one buffer, in which at_ marks the first character not yet
 * handed out. next() takes single lines; numbers() has parse_ahead() cut the whole lines held into
 * pieces and parse them on the crew into parsed_, which in_pieces() then hands to the caller's
 * store. Both ways move at_ and line_, so lines and blocks can be read in turn, and errors name
 * lines counted from the file's start.
 */
#include "volume/grid_text.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "base/threads.h"
#include "molecule/text.h"

namespace vexil::volume {

namespace {

constexpr std::size_t kChunk = std::size_t(16) << 20;  // bytes read at a time
constexpr std::size_t kLeastPiece = std::size_t(1) << 16;

// parse_piece() and after_words() must split words by the same rule, as the second finds again by
// counting what the first parsed.
bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// The numbers of text[from, to), which ends at a line's end or the text's.
struct PieceResult {
    std::vector<float> values;
    long lines = 0;     // line ends in the piece
    bool bad = false;   // stopped at a word that is not a finite number
    long bad_line = 0;  // its line within the piece, from 0
    std::string bad_word;
};

void parse_piece(std::string_view text, PieceResult& out) {
    const char* p = text.data();
    const char* end = p + text.size();
    long line = 0;
    while (p < end) {
        if (blank(*p)) {
            if (*p == '\n') ++line;
            ++p;
            continue;
        }
        const char* word = p;
        while (p < end && !blank(*p)) ++p;
        double v = 0.0;
        const char* start = word;
        // std::from_chars takes no leading plus, so one is stepped over, but a lone "+" is kept
        // and refused.
        if (*start == '+' && p - start > 1) ++start;
        const auto [stop, ec] = std::from_chars(start, p, v);
        // The whole word has to be a number: "1.5x" stops short of p. The bound lies just under
        // the largest float, so the cast below stays finite, while 1e39 is refused.
        if (ec != std::errc() || stop != p || !std::isfinite(v) || !(std::fabs(v) <= 3.4e38)) {
            out.bad = true;
            out.bad_line = line;
            out.bad_word.assign(word, p);
            break;
        }
        out.values.push_back(static_cast<float>(v));
    }
    out.lines = line;
}

// The text just after the `count`-th word of `text`, and the line ends
// before it.
std::size_t after_words(std::string_view text, uint64_t count, long& lines) {
    std::size_t i = 0;
    lines = 0;
    for (uint64_t w = 0; w < count; ++w) {
        while (i < text.size() && blank(text[i])) lines += text[i++] == '\n';
        while (i < text.size() && !blank(text[i])) ++i;
    }
    return i;
}

}  // namespace

GridText::GridText(std::istream& in, std::string name, long line, unsigned threads)
    : in_(in), name_(std::move(name)), line_(line), threads_(threads == 0 ? 1 : threads) {}

void GridText::fail(long line, const std::string& what) const { throw molecule::InputError(name_, line, what); }

bool GridText::fill() {
    if (end_) return false;
    // Keeps the unread tail, so a line cut by the chunk's end is completed. Positions and views
    // into buffer_ taken before the call no longer hold.
    buffer_.erase(0, at_);
    at_ = 0;
    const std::size_t had = buffer_.size();
    buffer_.resize(had + kChunk);
    in_.read(buffer_.data() + had, static_cast<std::streamsize>(kChunk));
    const std::size_t got = static_cast<std::size_t>(in_.gcount());
    buffer_.resize(had + got);
    if (in_.bad()) fail(line_, "the file cannot be read");
    if (got < kChunk) end_ = true;
    return got > 0;
}

bool GridText::next(std::string& line) {
    for (;;) {
        const std::size_t nl = buffer_.find('\n', at_);
        if (nl != std::string::npos) {
            line.assign(buffer_, at_, nl - at_);
            at_ = nl + 1;
            break;
        }
        // At the end of the stream a last line without a line end still counts; a text that ends
        // in one gives no extra empty line.
        if (!fill()) {
            if (at_ >= buffer_.size()) return false;
            line.assign(buffer_, at_, std::string::npos);
            at_ = buffer_.size();
            break;
        }
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    ++line_;
    return true;
}

uint64_t GridText::parse_ahead(uint64_t most, uint64_t count, uint64_t done, const std::string& what) {
    parsed_.clear();
    // A stretch of whole lines: up to the last line end held, or to the
    // text's end.
    std::size_t stop;
    for (;;) {
        const std::size_t nl = buffer_.rfind('\n');
        // Less than half a chunk unread is topped up first. Before the stream's end the stretch
        // must stop after a line end, as the text held may break off inside a number.
        if (nl != std::string::npos && nl >= at_ && (buffer_.size() - at_ >= kChunk / 2 || end_)) {
            stop = end_ ? buffer_.size() : nl + 1;
            break;
        }
        if (!fill()) {
            stop = buffer_.size();
            break;
        }
    }
    const std::string_view stretch(buffer_.data() + at_, stop - at_);
    if (stretch.empty())
        fail(line_, "the file ends after " + std::to_string(done) + " of the " + std::to_string(count) + " " + what +
                        " its header announces");
    // Pieces of whole lines, one or a few per thread.
    std::vector<std::string_view> pieces;
    // 200000 bytes on 8 threads make 3 pieces, as 64 KiB goes into them 3 times; a short stretch
    // makes one.
    const std::size_t parts = std::max<std::size_t>(1, std::min<std::size_t>(threads_, stretch.size() / kLeastPiece));
    std::size_t from = 0;
    for (std::size_t p = 1; p <= parts && from < stretch.size(); ++p) {
        std::size_t to = p == parts ? stretch.size() : stretch.size() * p / parts;
        if (to < from) to = from;
        // Searching from to - 1 keeps a cut that already follows a line end: for "1 2\n3 4\n" in
        // two parts, to is 4 and the search finds the end at 3, so each piece gets one line. A cut
        // inside an earlier long line leaves an empty piece, which adds nothing.
        const std::size_t nl = stretch.find('\n', to == 0 ? 0 : to - 1);
        to = p == parts || nl == std::string_view::npos ? stretch.size() : nl + 1;
        pieces.push_back(stretch.substr(from, to - from));
        from = to;
    }
    std::vector<PieceResult> results(pieces.size());
    // Each piece writes only its own result, so no lock is needed; the loop below joins them in
    // text order.
    in_crew(pieces.size(), [&](std::size_t p) { parse_piece(pieces[p], results[p]); });
    uint64_t taken = 0;
    long lines = 0;
    std::size_t offset = 0;  // of the piece in the stretch
    for (std::size_t p = 0; p < pieces.size(); ++p) {
        PieceResult& r = results[p];
        const uint64_t want = most - taken;
        // Tested before r.bad, because a bad word on a later line than the block's last number
        // belongs to the caller's text, not to this block.
        if (r.values.size() >= want) {
            // The block ends in this piece: the rest of its last line must
            // be blank, and the text after it is for the caller.
            long before = 0;
            const std::size_t end_of_value = after_words(pieces[p], want, before);
            std::size_t eol = pieces[p].find('\n', end_of_value);
            if (eol == std::string_view::npos) eol = pieces[p].size();
            for (std::size_t i = end_of_value; i < eol; ++i)
                if (!blank(pieces[p][i]))
                    fail(line_ + lines + before + 1, "the line goes on after the last of the " + std::to_string(count) +
                                                         " " + what + " the header announces");
            r.values.resize(want);
            parsed_.push_back({std::move(r.values), taken});
            taken += want;
            lines += before + (eol < pieces[p].size() ? 1 : 0);
            at_ += offset + std::min(eol + 1, pieces[p].size());
            line_ += lines;
            return taken;
        }
        if (r.bad)
            fail(line_ + lines + r.bad_line + 1, "expected a number (" +
                                                     std::to_string(done + taken + r.values.size() + 1) + " of the " +
                                                     std::to_string(count) + " " + what +
                                                     " the header announces), found " + molecule::quoted(r.bad_word));
        const uint64_t at = taken;
        taken += r.values.size();
        // Pieces of 5, 4 and 6 values get the offsets 0, 5 and 9, which lets in_pieces() store
        // them in any order.
        parsed_.push_back({std::move(r.values), at});
        lines += r.lines;
        offset += pieces[p].size();
    }
    at_ = stop;
    line_ += lines;
    // A stretch may give fewer than `most`, even none if it is blank, and numbers() then asks
    // again; it is an error only once the text is used up.
    if (end_ && at_ >= buffer_.size() && taken < most)
        fail(line_, "the file ends after " + std::to_string(done + taken) + " of the " + std::to_string(count) + " " +
                        what + " its header announces");
    return taken;
}

void GridText::in_pieces(const std::function<void(const std::vector<float>&, uint64_t)>& f) {
    in_crew(parsed_.size(), [&](std::size_t p) { f(parsed_[p].values, parsed_[p].offset); });
}

void GridText::in_crew(std::size_t parts, const std::function<void(std::size_t)>& f) {
    if (parts <= 1) {
        if (parts == 1) f(0);
        return;
    }
    if (!crew_) crew_ = std::make_unique<Crew>(static_cast<int>(threads_));
    const std::size_t step = static_cast<std::size_t>(crew_->size());
    crew_->run([&](int t) {
        // Thread t takes parts t, t + step and so on: 5 parts on a crew of 3 go as 0 and 3, 1 and
        // 4, and 2.
        for (std::size_t p = static_cast<std::size_t>(t); p < parts; p += step) f(p);
    });
}

}  // namespace vexil::volume
