// The atomic attribute reader on any file content.
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::quiet();
    fuzz::MemFile file(data, size);
    vexil::reset_all();
    std::string arg = "/f" + file.path();
    vexil::read_atom_data(vexil::console, arg.c_str());
    return 0;
}
