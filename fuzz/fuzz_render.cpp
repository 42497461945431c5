// The whole of `vexil render` on a small picture.  The input's first line
// is a format word (xyz, pdb, mol, sdf, coo; anything else is xyz) and then
// options, separated by blanks; the rest is the molecule file.  Only options
// that change neither the picture's size nor the files written are passed
// on, the counts of rays per sample only from 1 to 4, so that every run
// writes one small picture to /dev/null.
#include <cstdio>
#include <iterator>
#include <set>
#include <sstream>

#include "fuzz_common.h"
#include "render/cli/command.h"

namespace {

const std::set<std::string> kWithValue = {
    "--frame",       "--rotate",     "--fov",         "--zoom",       "--background", "--atom-scale",
    "--bond-radius", "--bond-color", "--bond-tolerance", "--light-size", "--ao-distance", "--outline",
    "--outline-color", "--fog",      "--style",       "--bonds",      "--output-format"};
const std::set<std::string> kCounts = {"--aa", "--ao", "--soft-shadows"};
const std::set<std::string> kFlags = {"--orient", "--ortho", "--transparent", "--no-hydrogens", "--no-water",
                                      "--shadows"};

std::vector<std::string> allowed(const std::string& line, std::string& format) {
    std::istringstream words(line);
    std::vector<std::string> w{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
    format = "xyz";
    std::vector<std::string> out;
    for (size_t i = 0; i < w.size(); ++i) {
        if (i == 0 && (w[0] == "pdb" || w[0] == "mol" || w[0] == "sdf" || w[0] == "coo" || w[0] == "xyz")) {
            format = w[0];
        } else if (kFlags.count(w[i])) {
            out.push_back(w[i]);
        } else if (i + 1 < w.size() && (kWithValue.count(w[i]) ||
                                        (kCounts.count(w[i]) && w[i + 1].size() == 1 && w[i + 1][0] >= '1' &&
                                         w[i + 1][0] <= '4'))) {
            out.push_back(w[i]);
            out.push_back(w[++i]);
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::FILE* sink = std::fopen("/dev/null", "w");
    const std::string all(reinterpret_cast<const char*>(data), size);
    const size_t newline = all.find('\n');
    const std::string first = all.substr(0, newline);
    const std::string body = newline == std::string::npos ? "" : all.substr(newline + 1);
    std::string format;
    std::vector<std::string> options = allowed(first, format);
    fuzz::MemFile file(reinterpret_cast<const uint8_t*>(body.data()), body.size());
    std::vector<std::string> args = {"render", file.path(), "--format", format, "--size", "32x24", "--threads", "2",
                                     "-q",     "-o",        "/dev/null"};
    bool output_format = false;
    for (const std::string& o : options) output_format = output_format || o == "--output-format";
    if (!output_format) args.insert(args.end(), {"--output-format", "png"});
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv = fuzz::argv_of(args);
    vexil::render::run_render(static_cast<int>(args.size()), argv.data(), sink, sink);
    return 0;
}
