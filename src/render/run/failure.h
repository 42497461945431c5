// How a run that cannot go on ends: a RunError saying what is wrong and of
// which kind.  Each front end maps it once: the command to its message and
// exit status (command.cpp), the module to an exception type.
#pragma once

#include <stdexcept>
#include <string>

namespace vexil::render {

inline constexpr const char* kHelpPointer = "Run 'vexil render --help' for the options.\n";

enum class ErrorKind {
    usage,  // the settings ask for what cannot be done
    input,  // the input is bad, or has nothing to draw
    file,   // a file cannot be read or written: error_number says why
};

class RunError : public std::runtime_error {
  public:
    RunError(ErrorKind kind, const std::string& message, int error_number = 0)
        : std::runtime_error(message), kind_(kind), error_number_(error_number) {}
    ErrorKind kind() const { return kind_; }
    int error_number() const { return error_number_; }

  private:
    ErrorKind kind_;
    int error_number_;
};

[[noreturn]] void fail(ErrorKind kind, const std::string& message, int error_number = 0);

// "cannot write PATH: REASON", a file error of the errno a failed write left.
[[noreturn]] void cannot_write(const std::string& path, const std::string& reason);

}  // namespace vexil::render
