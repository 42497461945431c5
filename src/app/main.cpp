#include <cstdio>
#include <string_view>

#include "base/keyboard.h"
#include "base/standard_descriptors.h"
#include "classic/driver/run.h"
#include "import/cli.h"
#include "render/cli/command.h"

int main(int argc, char** argv) {
    vexil::open_standard_descriptors();
    vexil::install_signal_cleanup();
    // The modern commands by their first word; every other run, and the run
    // without arguments, is the classic command exactly as it always was.
    if (argc > 1) {
        const std::string_view first = argv[1];
        if (first == "render") return vexil::render::run_render(argc - 1, argv + 1, stdout, stderr);
        if (first == "concat") return vexil::render::run_concat(argc - 1, argv + 1, stdout, stderr);
        if (first == "import") return vexil::import::run_import(argc - 1, argv + 1, stdout, stderr);
        if (first == "--help" || first == "-h") {
            vexil::render::print_overview(stdout);
            return 0;
        }
        if (first == "--version") {
            vexil::render::print_version(stdout);
            return 0;
        }
        if (first.empty() || first[0] != '/')
            std::fputs("vexil: to draw a molecule file, try 'vexil render FILE' (vexil --help)\n", stderr);
    }
    int status = vexil::run(argc, argv);
    std::fflush(stdout);
    return status;
}
