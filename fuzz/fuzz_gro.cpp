// The GRO reader (fixed columns of measured width, box, names in residues) on any bytes.
#include "fuzz_molecule.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::read_bytes(data, size, vexil::molecule::Format::gro);
    return 0;
}
