// The render driver: the order of a whole run, from the command line to the
// last pixel.
#pragma once

namespace vexil {

// One run of the program; returns the exit status.
int run(int argc, char** argv);

// Every table and setting back to the state of a fresh process.
void reset_all();

// Scene preparation, from the atoms as read to the quadrant flags and the
// light tables, in the order that carries meaning.
void prepare_scene();

}  // namespace vexil
