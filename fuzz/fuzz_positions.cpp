// The readers of trajectories that hold positions alone on any bytes: the
// first byte picks XTC, TRR or DCD, the rest is the file.  Every frame is
// read, or passed over every other time; bad input may fail only with
// InputError, and a frame read holds three numbers an atom.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "molecule/positions.h"
#include "molecule/read.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    try {
        std::unique_ptr<vexil::molecule::PositionSource> source;
        switch (data[0] % 3) {
            case 0: source = vexil::molecule::xtc_positions(in, "fuzz"); break;
            case 1: source = vexil::molecule::trr_positions(in, "fuzz"); break;
            default: source = vexil::molecule::dcd_positions(in, "fuzz"); break;
        }
        vexil::molecule::Positions p;
        for (int f = 0; f < 1000; ++f) {
            if (!source->next(f % 2 ? nullptr : &p)) break;
            if (f % 2 == 0 && p.xyz.size() % 3 != 0) std::abort();
        }
    } catch (const vexil::molecule::InputError&) {
    }
    return 0;
}
