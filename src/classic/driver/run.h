// The render driver: the order of a whole run, from the command line to the
// last pixel.
#pragma once

namespace vexil {

// One run of the program; returns the exit status.
int run(int argc, char** argv);

// The scene tables and settings back to their built-in state; everything
// the pixel loop uses is built per picture from them.
void reset_all();

// Scene preparation, from the atoms as read to the quadrant flags, in the
// order that carries meaning; freeze_scene then builds the tables of the
// pixel loop.  False when the run cannot go on (its message printed).
bool prepare_scene();

}  // namespace vexil
