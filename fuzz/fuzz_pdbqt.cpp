// The PDB reader as PDBQT and as PDB (elements from columns, AutoDock types and atom names) on any bytes.
#include "fuzz_molecule.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::read_bytes(data, size, vexil::molecule::Format::pdbqt);
    fuzz::read_bytes(data, size, vexil::molecule::Format::pdb);
    return 0;
}
