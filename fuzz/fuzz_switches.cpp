// The switch parser: the input is a list of arguments separated by NUL bytes.
// Switches that open files (/f, /c) are skipped so that no input can make the
// target read the fuzzing machine's own files or block on a device.
#include <cctype>

#include "classic/driver/commandline.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::quiet();
    const std::vector<std::string> args = fuzz::nul_separated(data, size);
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
