#include <cstdio>

#include "driver/keyboard.h"
#include "driver/run.h"

int main(int argc, char** argv) {
    vexil::install_signal_cleanup();
    int status = vexil::run(argc, argv);
    std::fflush(stdout);
    return status;
}
