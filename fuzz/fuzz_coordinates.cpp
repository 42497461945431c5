// The coordinate reader and the element look-up on any file content.
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::quiet();
    fuzz::MemFile file(data, size);
    vexil::reset_all();
    vexil::settings.filename1 = file.path();
    try {
        vexil::get_sphere_vals();
        if (vexil::scene.filehere) vexil::load_pointers();
    } catch (const vexil::RunEnd&) {
    }
    return 0;
}
