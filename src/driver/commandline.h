// The command line: one switch per argument, a slash, a letter and the value
// written directly behind it; and the two fixed console texts.
#pragma once

namespace vexil {

void display_description();  // usage text
void display_opening();      // banner
void process_commandline(const char* arg);

}  // namespace vexil
