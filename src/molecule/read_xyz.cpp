// XYZ: a count line, a comment line, then one "element x y z" line per atom;
// a trajectory repeats the three parts once per frame.
#include "molecule/frame_source.h"

namespace vexil::molecule {

namespace {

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
        const std::string where = first ? std::string() : " in frame " + std::to_string(frames_);
        lines_.need("the comment line" + where);
        FrameBuilder frame(out, options);
        for (long i = 0; i < *count; ++i) {
            if (!lines_.next(text_))
                lines_.fail_after("file ends before atom " + std::to_string(i + 1) + " of " +
                                  std::to_string(*count) + where);
            if (!out) continue;
            const std::string& text = text_;
            split_words(text, words_);
            if (words_.size() < 4) lines_.fail("expected an element and x y z, found " + quoted(trim(text)));
            int number = symbol_or_number(lines_, words_[0]);
            double x = coordinate(lines_, words_[1], "x");
            double y = coordinate(lines_, words_[2], "y");
            double z = coordinate(lines_, words_[3], "z");
            frame.atom(number, x, y, z);
        }
        frame.finish();
        ++frames_;
        return true;
    }

  private:
    Lines& lines_;
    long frames_ = 0;
    std::string text_;
    std::vector<std::string_view> words_;
};

}  // namespace

std::unique_ptr<FrameSource> xyz_source(Lines& lines) { return std::make_unique<XyzSource>(lines); }

}  // namespace vexil::molecule
