// XYZ: a count line, a comment line, then one "element x y z" line per atom;
// a trajectory repeats the three parts once per frame.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <istream>
#include <thread>
#include <utility>

#include "base/populate.h"
#include "base/threads.h"
#include "base/unset_vector.h"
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

    // Reads from the stream until the text holds `n` line ends or the
    // stream ends: in a few large reads, as many bytes as the file still
    // has or about 48 a line, whichever is less; the memory follows the
    // bytes there are, not `n`.  The line ends are counted on the threads.
    void read_text(std::size_t n, std::streampos start, unsigned threads) {
        std::istream& in = lines_.stream();
        whole_.clear();
        const std::size_t in_file = bytes_left(in, start);
        std::size_t ends = 0;
        for (bool at_end = false; ends < n && !at_end;) {
            const std::size_t have = whole_.size(), left = n - ends;
            const std::size_t guess = left > SIZE_MAX / 48 ? SIZE_MAX : left * 48;
            const std::size_t there = in_file > have ? in_file - have : 0;
            const std::size_t block = std::size_t(1) << 20;
            const std::size_t want = std::min(std::max(guess, block), std::max({block, have, there}));
            reserve_populated(whole_, have + want, static_cast<int>(threads));
            whole_.resize(have + want);  // unwritten until read into
            in.read(whole_.data() + have, static_cast<std::streamsize>(want));
            const std::size_t got = static_cast<std::size_t>(in.gcount());
            whole_.resize(have + got);
            if (in.bad()) lines_.fail_read();
            at_end = got < want;
            std::vector<std::size_t> counts(pieces(got, threads));
            in_parts(counts.size(), [&](std::size_t t) {
                const char* p = whole_.data() + have;
                counts[t] = static_cast<std::size_t>(std::count(p + got * t / counts.size(),
                                                                p + got * (t + 1) / counts.size(), '\n'));
            });
            for (std::size_t c : counts) ends += c;
        }
        in.clear();
    }

    // Threads worth taking `bytes` of text apart on: a megabyte each at least.
    static std::size_t pieces(std::size_t bytes, unsigned threads) {
        return std::clamp<std::size_t>(bytes >> 20, 1, threads);
    }

    // Where the first problem of a piece of lines is: a bad atom line (its
    // error), or a line unfit to be read here (too short for an atom, or
    // past the bound on a line: the reading in turn names it).
    struct Problem {
        std::size_t line = SIZE_MAX;  // its index among the frame's lines
        std::exception_ptr error;     // none: unfit
    };

    // From a stream that can seek: the frame's atom lines read in a few
    // large reads, their line ends found and the lines taken apart on up
    // to `threads` threads, each piece of the text its own lines, and the
    // stream then set just past them.  False, with nothing read, where that
    // cannot be done (a pipe; a file that ends before the frame does, or a
    // line unfit before any bad one: the reading in turn names the missing
    // or bad line).
    bool read_whole(long count, unsigned threads, FrameBuilder& frame) {
        if (!lines_.can_take()) return false;
        std::istream& in = lines_.stream();
        const std::streampos start = in.tellg();
        if (start == std::streampos(-1)) return false;
        const std::size_t n = static_cast<std::size_t>(count);
        read_text(n, start, threads);
        const char* const text = whole_.data();
        const std::size_t size = whole_.size();
        // Piece t holds the lines that start in its bytes: those after a
        // line end in [from - 1, to - 1), the first line in piece 0.
        const std::size_t parts = pieces(size, threads);
        auto bound = [&](std::size_t t) { return size * t / parts; };
        std::vector<std::size_t> first(parts + 1, 0);
        in_parts(parts, [&](std::size_t t) {
            const std::size_t from = bound(t), to = bound(t + 1);
            first[t + 1] = (t == 0 && to > 0 ? 1 : 0) +
                           static_cast<std::size_t>(std::count(text + (from > 0 ? from - 1 : 0),
                                                               text + (to > 0 ? to - 1 : 0), '\n'));
        });
        for (std::size_t t = 0; t < parts; ++t) first[t + 1] += first[t];
        if (first[parts] < n) return give_back(start);  // fewer lines than atoms
        reserve_populated(atoms_, n, static_cast<int>(threads));
        atoms_.resize(n);
        const long first_line = lines_.number() + 1;
        std::vector<Problem> problem(parts);
        std::vector<std::size_t> frame_end(parts, 0);  // past the last frame line read in each piece
        in_parts(parts, [&](std::size_t t) {
            std::vector<std::string_view> words;
            std::size_t at = bound(t);
            if (t > 0) {  // to the first line that starts in the piece
                const void* nl = std::memchr(text + at - 1, '\n', size - (at - 1));
                at = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - text) + 1 : size;
            }
            for (std::size_t k = first[t]; k < std::min(first[t + 1], n); ++k) {
                const void* nl = std::memchr(text + at, '\n', size - at);
                const std::size_t end = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - text) : size;
                const std::size_t stop = end > at && text[end - 1] == '\r' ? end - 1 : end;
                if (stop - at < kShortestAtomLine || stop - at > kMostLineBytes) {
                    problem[t].line = k;
                    return;
                }
                try {
                    atoms_[k] = atom_line(Place{lines_.name(), first_line + static_cast<long>(k)},
                                          std::string_view(text + at, stop - at), words);
                } catch (const InputError&) {
                    problem[t] = {k, std::current_exception()};
                    return;
                }
                at = nl ? end + 1 : end;
                frame_end[t] = at;
            }
        });
        for (const Problem& p : problem)  // the pieces are in file order
            if (p.line != SIZE_MAX) {
                if (p.error) std::rethrow_exception(p.error);
                atoms_ = {};
                return give_back(start);
            }
        const std::size_t used = *std::max_element(frame_end.begin(), frame_end.end());
        whole_ = {};
        if (!in.seekg(start + static_cast<std::streamoff>(used))) lines_.fail_read();
        lines_.took(count);
        frame.atoms(std::move(atoms_));
        atoms_ = {};
        return true;
    }

    // The stream back at `start`, nothing taken: false.
    bool give_back(std::streampos start) {
        whole_ = {};
        if (!lines_.stream().seekg(start)) lines_.fail_read();
        return false;
    }

    Lines& lines_;
    UnsetVector<char> whole_;  // a frame's atom lines, read whole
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
