// The text of a grid file after its header, read in large chunks: lines for
// the readers' own records, and long blocks of numbers taken apart on
// several threads.  Memory stays a chunk's whatever the file's size; line
// numbers go on from those of the header's reader.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/threads.h"
#include "molecule/read.h"

namespace vexil::volume {

class GridText {
  public:
    // `line`: the lines already read from `in`.
    GridText(std::istream& in, std::string name, long line, unsigned threads);

    // The next line, without its end; false at the end of the text.
    bool next(std::string& line);
    long line() const { return line_; }
    const std::string& name() const { return name_; }
    [[noreturn]] void fail(long line, const std::string& what) const;

    // The next `count` numbers, blank-separated over any number of lines:
    // store(r, v) for r = 0 .. count - 1, called from several threads for
    // different r.  The line of the last number must end after it.  A word
    // that is not a finite number, or the text ending first, is bad input.
    template <class Store>
    void numbers(uint64_t count, const std::string& what, Store&& store) {
        uint64_t done = 0;
        while (done < count) {
            const uint64_t got = parse_ahead(count - done, count, done, what);
            const uint64_t first = done;
            in_pieces([&](const std::vector<float>& v, uint64_t at) {
                for (std::size_t i = 0; i < v.size(); ++i) store(first + at + i, v[i]);
            });
            done += got;
        }
    }

  private:
    // Parses the numbers of the text ahead into parsed_, up to `most` of
    // them; `done` of the block's `count` were read before.  Returns how
    // many it took.
    uint64_t parse_ahead(uint64_t most, uint64_t count, uint64_t done, const std::string& what);
    // f(values, offset in this stretch) for each piece parsed, on the threads.
    void in_pieces(const std::function<void(const std::vector<float>&, uint64_t)>& f);
    // Reads more of the stream; false at its end.
    bool fill();

    std::istream& in_;
    std::string name_;
    long line_;
    unsigned threads_;
    // The threads of every stretch, made once: the parts of a stretch f(p)
    // for p < parts, shared out over them.
    std::unique_ptr<Crew> crew_;
    void in_crew(std::size_t parts, const std::function<void(std::size_t)>& f);
    std::string buffer_;
    std::size_t at_ = 0;
    bool end_ = false;
    struct Parsed {
        std::vector<float> values;
        uint64_t offset = 0;
    };
    std::vector<Parsed> parsed_;
};

}  // namespace vexil::volume
