// The coordinate reader and the element look-up on any file content.
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::quiet();
    fuzz::MemFile file(data, size);
    vexil::reset_all();
    vexil::settings.filename1 = file.path();
    if (vexil::get_sphere_vals(vexil::console)) vexil::load_pointers();
    return 0;
}
