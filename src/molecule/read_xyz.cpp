// XYZ: a count line, a comment line, then one "element x y z" line per atom;
// a trajectory repeats the three parts once per frame.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <istream>
#include <thread>
#include <utility>

#include "base/threads.h"
#include "molecule/extxyz.h"
#include "molecule/frame_source.h"

namespace vexil::molecule {

namespace {

Atom atom_line(const Place& at, std::string_view text, std::vector<std::string_view>& words) {
    split_words(text, words);
    if (words.size() < 4) at.fail("expected an element and x y z, found " + quoted(trim(text)));
    Atom a;
    a.number = symbol_or_number(at, words[0]);
    a.x = coordinate(at, words[1], "x");
    a.y = coordinate(at, words[2], "y");
    a.z = coordinate(at, words[3], "z");
    return a;
}

class XyzSource : public FrameSource {
  public:
    explicit XyzSource(Lines& lines) : lines_(lines) {}

    bool next(Molecule* out, const ReadOptions& options) override {
        std::string line;
        const bool first = frames_ == 0;
        if (pending_ >= 0) {  // the last frame's end, checked only now (a pipe)
            const long count = std::exchange(pending_, -1);
            --frames_;
            after_frame(count);
            ++frames_;
        }
        do {
            if (!lines_.next(line)) {
                if (first) lines_.fail_after("file is empty: expected the number of atoms");
                return false;
            }
        } while (!first && trim(line).empty());  // blank lines between and after frames
        std::optional<long> count = to_long(line);
        if (!count || *count < 0) lines_.fail("expected the number of atoms, found " + quoted(trim(line)));
        where_ = first ? std::string() : " in frame " + std::to_string(frames_);
        const XyzComment comment(lines_, lines_.need("the comment line" + where_));
        FrameBuilder frame(out, options);
        frame.expect(*count);
        if (out) {
            out->data = comment.data();
            out->cell = comment.cell();
        }
        const unsigned threads = options.threads ? options.threads : std::max(1u, std::thread::hardware_concurrency());
        if (out && !comment.plain())
            read_extended(*count, comment, frame);
        else if (out && threads > 1 && *count >= static_cast<long>(2 * kLinesPerThread))
            read_in_parallel(*count, threads, frame);
        else
            read_in_turn(*count, out != nullptr, frame);
        frame.finish();
        // From a pipe the lines after a frame may be a long time coming: the
        // frame is handed on now and what follows it checked on the next call.
        if (lines_.stream().rdbuf()->pubseekoff(0, std::ios_base::cur, std::ios_base::in) == std::streampos(-1))
            pending_ = *count;
        else
            after_frame(*count);
        ++frames_;
        return true;
    }

    std::optional<LinePlace> place() override { return pending_ < 0 ? lines_.place() : std::nullopt; }
    void go_to(const LinePlace& at, long frame) override {
        lines_.go_to(at);
        frames_ = frame;
    }

  private:
    static constexpr std::size_t kLinesPerThread = 8192;
    // Lines read from a pipe at a time, whatever the thread count.
    static constexpr std::size_t kBatchLines = 16 * kLinesPerThread;
    // "H 0 0 0": no atom line is shorter.
    static constexpr std::size_t kShortestAtomLine = 7;

    std::string frame_name() const { return "frame " + std::to_string(frames_); }

    [[noreturn]] void truncated(long read, long count) const {
        lines_.fail_after(frame_name() + " claims " + std::to_string(count) + (count == 1 ? " atom" : " atoms") +
                          "; the file ends after " + std::to_string(read));
    }

    // What follows a frame: blank lines, then the next frame's count or the
    // end of the file.  An atom line there is one the count leaves out.
    void after_frame(long count) {
        std::string& line = text_;
        while (lines_.next(line)) {
            const std::string_view t = trim(line);
            if (t.empty()) continue;
            if (to_long(t)) {  // the next frame's, read (and checked) as it
                lines_.unread(line);
                return;
            }
            const std::string lists = frame_name() + " lists " + std::to_string(count) +
                                      (count == 1 ? " atom" : " atoms") + " but line " +
                                      std::to_string(lines_.number());
            split_words(t, words_);
            if (words_.size() >= 4 && to_double(words_[1]) && to_double(words_[2]) && to_double(words_[3]))
                lines_.fail(lists + " is another atom line");
            lines_.fail(lists + " is neither the number of atoms of another frame nor the end of the file: " +
                        quoted(t));
        }
    }

    void read_in_turn(long count, bool keep, FrameBuilder& frame) {
        for (long i = 0; i < count; ++i) {
            if (!lines_.next(text_)) truncated(i, count);
            if (!keep) continue;
            const Atom a = atom_line(lines_, text_, words_);
            frame.atom(a.number, a.x, a.y, a.z);
        }
    }

    // Extended XYZ with columns to keep: in turn.
    void read_extended(long count, const XyzComment& comment, FrameBuilder& frame) {
        for (long i = 0; i < count; ++i) {
            if (!lines_.next(text_)) truncated(i + 1, count);
            comment.atom(lines_, text_, words_, *frame.out(), frame);
        }
    }

    // One batch of atom lines, read in turn, end to end in one string.
    struct Batch {
        std::string text;
        std::vector<std::size_t> ends;
        std::size_t got = 0;
        long first_line = 0;
        std::string_view line(std::size_t k) const {
            const std::size_t begin = k == 0 ? 0 : ends[k - 1];
            return std::string_view(text).substr(begin, ends[k] - begin);
        }
    };

    void read_batch(Batch& b, std::size_t want) {
        b.first_line = lines_.number() + 1;
        b.text.clear();
        b.ends.clear();
        for (b.got = 0; b.got < want && lines_.next(text_); ++b.got) {
            b.text += text_;
            b.ends.push_back(b.text.size());
        }
    }

    // The lines are read a batch at a time, and while one batch is taken apart
    // by up to `threads` - 1 at once, the next is read; a bad line is the
    // first bad one in the file, as when read in turn.  The batches are as
    // large for any thread count.
    void read_in_parallel(long count, unsigned threads, FrameBuilder& frame) {
        if (read_whole(count, threads, frame)) return;
        const unsigned parsers =
            static_cast<unsigned>(std::min<std::size_t>(threads - 1, kBatchLines / kLinesPerThread));
        const std::size_t size = kBatchLines;
        atoms_.resize(size);
        auto want = [&](long from) { return static_cast<std::size_t>(std::min<long>(count - from, size)); };
        read_batch(batches_[0], want(0));
        for (long done = 0, current = 0; done < count; current ^= 1) {
            Batch& b = batches_[current];
            std::vector<std::exception_ptr> error(parsers);
            auto run = [&](unsigned t) {
                std::vector<std::string_view> words;
                for (std::size_t k = b.got * t / parsers; k < b.got * (t + 1) / parsers; ++k) {
                    try {
                        atoms_[k] = atom_line(Place{lines_.name(), b.first_line + static_cast<long>(k)}, b.line(k), words);
                    } catch (const InputError&) {
                        error[t] = std::current_exception();
                        return;
                    }
                }
            };
            const bool whole = b.got == want(done);
            const long next = done + static_cast<long>(b.got);
            // Part 0, on this thread, reads the next batch meanwhile.
            in_parts(parsers + 1, [&](unsigned t) {
                if (t > 0) run(t - 1);
                else if (whole && next < count) read_batch(batches_[current ^ 1], want(next));
            });
            for (const std::exception_ptr& e : error)
                if (e) std::rethrow_exception(e);  // the runs are in file order
            if (!whole) truncated(next, count);
            for (std::size_t k = 0; k < b.got; ++k) frame.atom(atoms_[k].number, atoms_[k].x, atoms_[k].y, atoms_[k].z);
            done = next;
        }
    }

    // Bytes from `start` to the end of the stream; 0 when it does not say.
    static std::size_t bytes_left(std::istream& in, std::streampos start) {
        in.seekg(0, std::ios::end);
        const std::streampos end = in.tellg();
        in.clear();
        in.seekg(start);
        return end > start ? static_cast<std::size_t>(end - start) : 0;
    }

    // The next `n` lines from the stream at `start` into batches_[0] and
    // starts_, each line's end its '\n' or "\r\n" left out; the memory
    // follows the bytes there are, not `n`.  False, with the stream back at
    // `start`, when the stream ends first or a line is too short for an
    // atom or longer than kMostLineBytes; else the stream is just past the
    // lines.
    bool cut_lines(std::size_t n, std::streampos start) {
        std::istream& in = lines_.stream();
        std::string& text = batches_[0].text;
        std::vector<std::size_t>& ends = batches_[0].ends;
        text.clear();
        ends.clear();
        starts_.clear();
        const std::size_t in_file = bytes_left(in, start);
        std::size_t scanned = 0, line_start = 0, used = 0;
        bool at_end = false, unfit = false;  // unfit: a line too short for an atom, or past the bound
        auto add = [&](std::size_t end, std::size_t next) {
            if (end - line_start < kShortestAtomLine || end - line_start > kMostLineBytes) return false;
            starts_.push_back(line_start);
            ends.push_back(end);
            used = scanned = line_start = next;
            return true;
        };
        while (ends.size() < n && !at_end && !unfit) {
            // About 48 bytes a line, in as many bytes as the file still has,
            // or as were read so far, whichever is more.
            const std::size_t have = text.size(), left = n - ends.size();
            const std::size_t guess = left > SIZE_MAX / 48 ? SIZE_MAX : left * 48;
            const std::size_t there = in_file > have ? in_file - have : 0;
            const std::size_t block = std::size_t(1) << 20;
            const std::size_t want = std::min(std::max(guess, block), std::max({block, have, there}));
            text.resize(have + want);
            in.read(text.data() + have, static_cast<std::streamsize>(want));
            const std::size_t got = static_cast<std::size_t>(in.gcount());
            text.resize(have + got);
            if (in.bad()) lines_.fail_read();
            at_end = got < want;
            while (ends.size() < n) {
                const void* nl = std::memchr(text.data() + scanned, '\n', text.size() - scanned);
                if (!nl) {
                    scanned = text.size();
                    // a line past the bound: read in turn, which names it
                    if (scanned - line_start > kMostLineBytes + 1) unfit = true;
                    break;
                }
                const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(nl) - text.data());
                if (!add(at > line_start && text[at - 1] == '\r' ? at - 1 : at, at + 1)) {
                    unfit = true;
                    break;
                }
            }
        }
        if (ends.size() < n && at_end && !unfit && line_start < text.size()) {
            // the file's last line, without a line end
            const std::size_t at = text.size();
            add(text[at - 1] == '\r' ? at - 1 : at, at);
        }
        in.clear();
        if (ends.size() < n) {
            if (!in.seekg(start)) lines_.fail_read();
            return false;
        }
        if (!in.seekg(start + static_cast<std::streamoff>(used))) lines_.fail_read();
        return true;
    }

    // From a stream that can seek: the frame's atom lines read in blocks
    // and cut at their line ends in one go, the stream then set just past
    // them, and the lines taken apart on up to `threads` threads.  False,
    // with nothing read, where that cannot be done (a pipe, or a file that
    // ends before the frame does: the reading in turn names the missing or
    // bad line).
    bool read_whole(long count, unsigned threads, FrameBuilder& frame) {
        if (!lines_.can_take()) return false;
        const std::streampos start = lines_.stream().tellg();
        if (start == std::streampos(-1)) return false;
        const std::size_t n = static_cast<std::size_t>(count);
        if (!cut_lines(n, start)) return false;
        const std::string& text = batches_[0].text;
        const std::vector<std::size_t>& ends = batches_[0].ends;
        const long first_line = lines_.number() + 1;
        lines_.took(count);
        atoms_.resize(n);
        const unsigned parts = static_cast<unsigned>(std::min<std::size_t>(threads, n / kLinesPerThread));
        std::vector<std::exception_ptr> error(parts);
        auto run = [&](unsigned t) {
            std::vector<std::string_view> words;
            for (std::size_t k = n * t / parts; k < n * (t + 1) / parts; ++k) {
                try {
                    const std::string_view line(text.data() + starts_[k], ends[k] - starts_[k]);
                    atoms_[k] = atom_line(Place{lines_.name(), first_line + static_cast<long>(k)}, line, words);
                } catch (const InputError&) {
                    error[t] = std::current_exception();
                    return;
                }
            }
        };
        in_parts(parts, run);
        starts_ = {};
        for (const std::exception_ptr& e : error)
            if (e) std::rethrow_exception(e);  // the runs are in file order
        frame.atoms(std::move(atoms_));
        batches_[0].text = {};
        batches_[0].ends = {};
        atoms_ = {};
        return true;
    }

    Lines& lines_;
    std::vector<std::size_t> starts_;
    long frames_ = 0;
    long pending_ = -1;  // the atoms of a frame whose end is still to be checked
    std::string where_;
    std::string text_;
    std::vector<std::string_view> words_;
    Batch batches_[2];
    std::vector<Atom> atoms_;
};

}  // namespace

std::unique_ptr<FrameSource> xyz_source(Lines& lines) { return std::make_unique<XyzSource>(lines); }

}  // namespace vexil::molecule
