#include "render/cli/command.h"

#include <chrono>
#include <cstdio>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include <malloc.h>

#include "render/cli/options.h"
#include "render/run/failure.h"
#include "render/run/run.h"
#include "render/label/colorbar.h"
#include "render/label/text.h"

namespace vexil::render {

int run_render(int argc, char** argv, std::FILE* out, std::FILE* err) {
    // Large blocks straight from the system, and back to it when freed: the
    // reading, the scene and the tree each free what the next step would
    // otherwise find still held, since the allocator raises its own
    // threshold as large blocks are freed.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    // Smaller blocks freed stay with the allocator up to a few megabytes:
    // each frame of a trajectory allocates what the frame before freed
    // (its atoms, their names), which handed back and faulted in afresh
    // cost a tenth of the reading.
    mallopt(M_TRIM_THRESHOLD, 8 << 20);
    Parsed parsed = parse_options(argc, argv, out, err);
    if (!parsed.settings) return parsed.status;
    try {
        return run_pictures(*parsed.settings, err);
    } catch (const RunError& e) {
        std::fprintf(err, "vexil: %s\n%s", e.what(), kHelpPointer);
        return e.kind() == ErrorKind::usage ? 2 : 1;
    } catch (const label::FontError& e) {
        std::fprintf(err, "vexil: %s\n%s", e.what(), kHelpPointer);
        return 1;
    } catch (const label::ColorBarError& e) {
        std::fprintf(err, "vexil: %s\n%s", e.what(), kHelpPointer);
        return 2;
    } catch (const std::bad_alloc&) {
        std::fprintf(err, "vexil: out of memory\n");
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(err, "vexil: %s\n", e.what());
        return 1;
    }
}

void print_overview(std::FILE* out) {
    std::fputs(
        "vexil draws ball-and-stick pictures of molecules.\n"
        "\n"
        "Usage:\n"
        "  vexil render [OPTIONS] INPUT [-o OUTPUT]   molecule file (XYZ, PDB, PDBQT, mmCIF, crystal CIF, MOL/SDF,\n"
        "                                             MOL2, GRO, POSCAR, .coo, also gzip-compressed) to PNG, Targa\n"
        "                                             or PPM\n"
        "  vexil concat SEGMENTS... -o MOVIE          the movie segments of a sharded run joined into one\n"
        "  vexil import [OPTIONS] FILE                molecule file to a coordinate file (as vexil-import)\n"
        "  vexil /iFILE /tFILE [/hN /wN ...]          the classic command; run vexil alone for its switches\n"
        "  vexil --help | -h | --version\n"
        "\n"
        "Run 'vexil render --help' for the options of render.\n",
        out);
}

void print_version(std::FILE* out) { std::fputs("vexil 2.00\n", out); }

}  // namespace vexil::render
