// The render attribute reader, and the two steps that spread its values.
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::quiet();
    fuzz::MemFile file(data, size);
    vexil::reset_all();
    std::string arg = "/c" + file.path();
    if (vexil::load_attribute_data(vexil::console, arg.c_str())) {
        vexil::load_n_ks();
        vexil::compute_num_lights();
    }
    return 0;
}
