// A closed standard stream must not be taken over by the first file the
// program opens (the temporary picture would then receive the console).
#pragma once

namespace vexil {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed.  Called
// first thing in main, before anything else is opened.
void open_standard_descriptors();
// Whether descriptor `fd` (0, 1 or 2) was closed when they were opened:
// what is written to it then goes nowhere, and a picture meant for standard
// output must fail rather than vanish.
bool standard_descriptor_was_closed(int fd);

}  // namespace vexil
