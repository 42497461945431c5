// The option parser of `vexil render`: the input is its arguments, separated
// by NUL bytes.  Parsing opens no file, so any argument may be given.
#include <cstdio>

#include "fuzz_common.h"
#include "render/cli/options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::FILE* sink = std::fopen("/dev/null", "w");
    std::vector<std::string> args = fuzz::nul_separated(data, size);
    args.insert(args.begin(), "render");
    std::vector<char*> argv = fuzz::argv_of(args);
    const auto parsed = vexil::render::parse_options(static_cast<int>(args.size()), argv.data(), sink, sink);
    // Settings, or the end of the run: 0 after --help, 2 after a usage error.
    if (parsed.settings ? parsed.status != 0 : parsed.status != 0 && parsed.status != 2) std::abort();
    return 0;
}
