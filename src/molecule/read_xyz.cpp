// XYZ: a count line, a comment line, then one "element x y z" line per atom;
// a trajectory repeats the three parts once per frame.
#include <algorithm>
#include <cstring>
#include <exception>
#include <istream>
#include <thread>

#include "base/threads.h"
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
        do {
            if (!lines_.next(line)) {
                if (first) lines_.fail_after("file is empty: expected the number of atoms");
                return false;
            }
        } while (!first && trim(line).empty());  // blank lines between and after frames
        std::optional<long> count = to_long(line);
        if (!count || *count < 0) lines_.fail("expected the number of atoms, found " + quoted(trim(line)));
        where_ = first ? std::string() : " in frame " + std::to_string(frames_);
        lines_.need("the comment line" + where_);
        FrameBuilder frame(out, options);
        frame.expect(*count);
        const unsigned threads = options.threads ? options.threads : std::max(1u, std::thread::hardware_concurrency());
        if (out && threads > 1 && *count >= static_cast<long>(2 * kLinesPerThread))
            read_in_parallel(*count, threads, frame);
        else
            read_in_turn(*count, out != nullptr, frame);
        frame.finish();
        ++frames_;
        return true;
    }

  private:
    static constexpr std::size_t kLinesPerThread = 8192;

    [[noreturn]] void truncated(long atom, long count) const {
        lines_.fail_after("file ends before atom " + std::to_string(atom) + " of " + std::to_string(count) + where_);
    }

    void read_in_turn(long count, bool keep, FrameBuilder& frame) {
        for (long i = 0; i < count; ++i) {
            if (!lines_.next(text_)) truncated(i + 1, count);
            if (!keep) continue;
            const Atom a = atom_line(lines_, text_, words_);
            frame.atom(a.number, a.x, a.y, a.z);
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
    // by `threads` - 1 at once, the next is read; a bad line is the first bad
    // one in the file, as when read in turn.
    void read_in_parallel(long count, unsigned threads, FrameBuilder& frame) {
        if (read_whole(count, threads, frame)) return;
        const unsigned parsers = threads - 1;
        const std::size_t size = parsers * kLinesPerThread;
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
            if (!whole) truncated(next + 1, count);
            for (std::size_t k = 0; k < b.got; ++k) frame.atom(atoms_[k].number, atoms_[k].x, atoms_[k].y, atoms_[k].z);
            done = next;
        }
    }

    // From a stream that can seek: the frame's atom lines read in blocks
    // and cut at their line ends in one go, the stream then set just past
    // them, and the lines taken apart on `threads` threads.  False, with
    // nothing read, where that cannot be done (a pipe, or a file that ends
    // before the frame does: the reading in turn names the missing line).
    bool read_whole(long count, unsigned threads, FrameBuilder& frame) {
        std::istream& in = lines_.stream();
        if (!lines_.can_take()) return false;
        const std::streampos start = in.tellg();
        if (start == std::streampos(-1)) return false;
        std::string& text = batches_[0].text;
        std::vector<std::size_t>& ends = batches_[0].ends;  // of each line, its '\n' or '\r' excluded
        text.clear();
        ends.clear();
        ends.reserve(static_cast<std::size_t>(count));
        std::size_t scanned = 0, line_start = 0, used = 0;
        bool at_end = false;
        while (ends.size() < static_cast<std::size_t>(count) && !at_end) {
            const std::size_t have = text.size();
            const std::size_t want = std::max<std::size_t>(1 << 20, (static_cast<std::size_t>(count) - ends.size()) * 48);
            text.resize(have + want);
            in.read(text.data() + have, static_cast<std::streamsize>(want));
            const std::size_t got = static_cast<std::size_t>(in.gcount());
            text.resize(have + got);
            if (in.bad()) lines_.fail_read();
            at_end = got < want;
            for (; ends.size() < static_cast<std::size_t>(count);) {
                const void* nl = std::memchr(text.data() + scanned, '\n', text.size() - scanned);
                if (!nl) {
                    scanned = text.size();
                    break;
                }
                const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(nl) - text.data());
                ends.push_back(at > line_start && text[at - 1] == '\r' ? at - 1 : at);
                used = scanned = line_start = at + 1;
            }
        }
        if (ends.size() < static_cast<std::size_t>(count) && at_end && line_start < text.size()) {
            // the file's last line, without a line end
            const std::size_t at = text.size();
            ends.push_back(text[at - 1] == '\r' ? at - 1 : at);
            used = at;
        }
        in.clear();
        if (ends.size() < static_cast<std::size_t>(count)) {
            if (!in.seekg(start)) lines_.fail_read();
            return false;
        }
        if (!in.seekg(start + static_cast<std::streamoff>(used))) lines_.fail_read();
        // Each line starts after the line end of the one before.
        starts_.resize(ends.size());
        for (std::size_t k = 1; k < ends.size(); ++k) {
            const std::size_t e = ends[k - 1];
            starts_[k] = e + (text[e] == '\r' ? 2 : 1);
        }
        starts_[0] = 0;
        const long first_line = lines_.number() + 1;
        lines_.took(count);
        atoms_.resize(static_cast<std::size_t>(count));
        const std::size_t n = static_cast<std::size_t>(count);
        std::vector<std::exception_ptr> error(threads);
        auto run = [&](unsigned t) {
            std::vector<std::string_view> words;
            for (std::size_t k = n * t / threads; k < n * (t + 1) / threads; ++k) {
                try {
                    const std::string_view line(text.data() + starts_[k], ends[k] - starts_[k]);
                    atoms_[k] = atom_line(Place{lines_.name(), first_line + static_cast<long>(k)}, line, words);
                } catch (const InputError&) {
                    error[t] = std::current_exception();
                    return;
                }
            }
        };
        in_parts(threads, run);
        starts_.clear();
        for (const std::exception_ptr& e : error)
            if (e) std::rethrow_exception(e);  // the runs are in file order
        frame.atoms(std::move(atoms_));
        text.clear();
        text.shrink_to_fit();
        ends = {};
        atoms_ = {};
        return true;
    }

    Lines& lines_;
    std::vector<std::size_t> starts_;
    long frames_ = 0;
    std::string where_;
    std::string text_;
    std::vector<std::string_view> words_;
    Batch batches_[2];
    std::vector<Atom> atoms_;
};

}  // namespace

std::unique_ptr<FrameSource> xyz_source(Lines& lines) { return std::make_unique<XyzSource>(lines); }

}  // namespace vexil::molecule
