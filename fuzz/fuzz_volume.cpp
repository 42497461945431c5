// Any bytes as a grid file: the first byte picks the format (cube, VASP
// charge, VASP plain, CCP4, OpenDX), the rest is the file, read on two
// threads as the command reads it.
#include <cstdint>
#include <sstream>
#include <string>

#include "molecule/read.h"
#include "volume/read.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    using vexil::volume::VolumeFormat;
    const VolumeFormat formats[] = {VolumeFormat::cube, VolumeFormat::vasp_charge, VolumeFormat::vasp_plain,
                                    VolumeFormat::ccp4, VolumeFormat::dx};
    const VolumeFormat format = formats[data[0] % 5];
    vexil::volume::VolumeOptions options;
    options.threads = 2;
    options.block = data[0] & 0x80 ? 2 : 1;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    try {
        const vexil::volume::Grid g =
            vexil::volume::read_volume(in, "fuzz", format, options, format == VolumeFormat::ccp4 ? size : size / 2 + 16);
        if (g.values.size() != g.points()) __builtin_trap();
    } catch (const vexil::molecule::InputError&) {
    }
    return 0;
}
