// The mmCIF reader (gemmi's parser, the atom table, links, models) on any bytes.
#include "fuzz_molecule.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::read_bytes(data, size, vexil::molecule::Format::mmcif);
    return 0;
}
