// A closed standard stream must not be taken over by the first file the
// program opens (the temporary picture would then receive the console).
#pragma once

namespace vexil {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed.  Called
// first thing in main, before anything else is opened.
void open_standard_descriptors();

}  // namespace vexil
