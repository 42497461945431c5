/*
 * Sets up descriptors and signal cleanup before the run, then flushes stdout and returns the run's
 * status.
 */
#include <cstdio>

#include "driver/keyboard.h"
#include "driver/run.h"
#include "output/standard_descriptors.h"

int main(int argc, char** argv) {
    vexil::open_standard_descriptors();
    vexil::install_signal_cleanup();
    int status = vexil::run(argc, argv);
    std::fflush(stdout);
    return status;
}
