/*
 * Raises the run's errors as RunError, so that callers need no return after a failure.
 */
#include "render/run/failure.h"

#include <cerrno>

namespace vexil::render {

void fail(ErrorKind kind, const std::string& message, int error_number) {
    throw RunError(kind, message, error_number);
}

void cannot_write(const std::string& path, const std::string& reason) {
    // errno is read before the message is built, since allocating could change it; when it is 0,
    // EIO stands in so the error number is never 0.
    const int error = errno ? errno : EIO;
    throw RunError(ErrorKind::file, "cannot write " + path + ": " + reason, error);
}

}  // namespace vexil::render
