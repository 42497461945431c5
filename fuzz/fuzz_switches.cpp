// The switch parser: the input is a list of arguments separated by NUL bytes.
// Switches that open files (/f, /c) are skipped so that no input can make the
// target read the fuzzing machine's own files or block on a device.
#include <cctype>
#include <vector>

#include "classic/driver/commandline.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::quiet();
    std::string all(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> args;
    size_t start = 0;
    while (start <= all.size()) {
        size_t end = all.find('\0', start);
        if (end == std::string::npos) end = all.size();
        args.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    vexil::reset_all();
    try {
        for (const std::string& a : args) {
            if (a.size() >= 2 && a[0] == '/') {
                int letter = std::tolower(static_cast<unsigned char>(a[1]));
                if (letter == 'f' || letter == 'c') continue;
            }
            vexil::process_commandline(a.c_str());
        }
    } catch (const vexil::RunEnd&) {
    }
    return 0;
}
