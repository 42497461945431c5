// The MOL2 reader (molecules, SYBYL types, bonds by atom id) on any bytes.
#include "fuzz_molecule.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::read_bytes(data, size, vexil::molecule::Format::mol2);
    return 0;
}
