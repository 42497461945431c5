#include "base/keyboard.h"
#include "base/standard_descriptors.h"
#include "import/cli.h"

int main(int argc, char** argv) {
    vexil::open_standard_descriptors();
    // Signals end the run without leaving the temporary output file.
    vexil::install_signal_cleanup();
    return vexil::import::run_import(argc, argv, stdout, stderr);
}
