// The command line: one switch per argument, a slash, a letter and the value
// written directly behind it; and the two fixed console texts.
#pragma once

#include <string>

namespace vexil {

void display_description();  // usage text
void display_opening();      // banner
// Takes one switch; a switch that ends the run throws RunEnd.
void process_commandline(const char* arg);

// The picture file the arguments name: the last /t switch before any
// argument that ends the run.
std::string picture_name(int argc, char** argv);

// Ends the run from the switches with the given exit status; the driver
// catches it and returns the status.
struct RunEnd {
    int status;
};
[[noreturn]] void end_run(int status);

}  // namespace vexil
