/*
 * Prints the message before throwing, so a catcher needs only the status.
 */
#include "render/cli/failure.h"

namespace vexil::render {

void fail(std::FILE* err, int status, const std::string& message) {
    std::fprintf(err, "vexil: %s\n%s", message.c_str(), kHelpPointer);
    throw Failure{status};
}

}  // namespace vexil::render
