// The coordinate file: "atomic-number x y z" records separated by any blank
// space, the list ending at the end of the file or at atomic number 0.
// One frame; what follows the 0 is not read.
#include "molecule/elements.h"
#include "molecule/frame_source.h"

namespace vexil::molecule {

namespace {

class CooSource : public FrameSource {
  public:
    explicit CooSource(Lines& lines) : lines_(lines) {}

    bool next(Molecule* out, const ReadOptions& options) override {
        if (done_) return false;
        done_ = true;
        FrameBuilder frame(out, options);
        for (long i = 1;; ++i) {
            std::string_view number_text;
            if (!word(number_text)) break;
            std::optional<long> number = to_long(number_text);
            if (!number) lines_.fail("record " + std::to_string(i) + ": expected an atomic number, found " + quoted(number_text));
            if (*number == 0) break;
            if (*number < 1 || *number > elements::kCount) lines_.fail("unknown element " + quoted(number_text));
            double c[3];
            static const char* kAxis[] = {"x", "y", "z"};
            for (int k = 0; k < 3; ++k) {
                std::string_view text;
                if (!word(text))
                    lines_.fail_after("file ends before the " + std::string(kAxis[k]) + " coordinate of record " +
                                      std::to_string(i));
                c[k] = coordinate(lines_, text, kAxis[k]);
            }
            frame.atom(static_cast<int>(*number), c[0], c[1], c[2]);
        }
        frame.finish();
        return true;
    }

  private:
    // The next blank-separated word, from the following lines if need be.
    bool word(std::string_view& out) {
        while (next_ == words_.size()) {
            if (!lines_.next(line_)) return false;
            split_words(line_, words_);
            next_ = 0;
        }
        out = words_[next_++];
        return true;
    }

    Lines& lines_;
    std::string line_;
    std::vector<std::string_view> words_;
    std::size_t next_ = 0;
    bool done_ = false;
};

}  // namespace

std::unique_ptr<FrameSource> coo_source(Lines& lines) { return std::make_unique<CooSource>(lines); }

}  // namespace vexil::molecule
