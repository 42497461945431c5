// The whole run on a small picture.  Bytes 0 and 1 choose the width and the
// height (0 to 32, or one long row or column), bytes 2 to 4 the three
// rotations; the rest is the coordinate file, optionally followed by a line
// "@@" and a render attribute file, and by a line "##" and an atomic
// attribute file.
#include <vector>

#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    fuzz::quiet();
    // A size byte with its high bit set chooses a large side (up to 32766);
    // the other side is then cut to one pixel so that a run stays short.
    auto side = [](uint8_t b) { return b & 0x80 ? (b & 0x7f) * 258 : b % 33; };
    int width = side(data[0]), height = side(data[1]);
    if (width > 32 && height > 1) height = 1;
    if (height > 32 && width > 1) width = 1;
    std::string w = "/w" + std::to_string(width);
    std::string h = "/h" + std::to_string(height);
    std::string x = "/x" + std::to_string(static_cast<int8_t>(data[2]) * 3);
    std::string y = "/y" + std::to_string(static_cast<int8_t>(data[3]) * 3);
    std::string z = "/z" + std::to_string(static_cast<int8_t>(data[4]) * 3);
    std::string rest(reinterpret_cast<const char*>(data + 5), size - 5);
    std::string coords = rest, render, atoms;
    size_t mark = rest.find("\n##\n");
    bool has_atoms = mark != std::string::npos;
    if (has_atoms) {
        atoms = rest.substr(mark + 4);
        coords = rest.substr(0, mark);
    }
    mark = coords.find("\n@@\n");
    bool has_render = mark != std::string::npos;
    if (has_render) {
        render = coords.substr(mark + 4);
        coords.resize(mark);
    }
    fuzz::MemFile coord_file(reinterpret_cast<const uint8_t*>(coords.data()), coords.size());
    fuzz::MemFile render_file(reinterpret_cast<const uint8_t*>(render.data()), render.size());
    static const std::string out = "/dev/shm/vexil-fuzz-" + std::to_string(getpid()) + ".tga";
    std::string i = "/i" + coord_file.path();
    std::string t = "/t" + out;
    fuzz::MemFile atom_file(reinterpret_cast<const uint8_t*>(atoms.data()), atoms.size());
    std::string c = "/c" + render_file.path();
    std::string f = "/f" + atom_file.path();
    std::vector<char*> argv = {const_cast<char*>("vexil"), w.data(), h.data(), x.data(), y.data(), z.data(),
                               i.data(), t.data(), const_cast<char*>("/l")};
    if (has_render) argv.push_back(c.data());
    if (has_atoms) argv.push_back(f.data());
    argv.push_back(nullptr);
    vexil::run(static_cast<int>(argv.size()) - 1, argv.data());
    std::remove(out.c_str());
    return 0;
}
