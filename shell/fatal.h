// Fatal errors: the errors the application does not handle. A fatal error is thrown as
// FatalError, carried to the outermost frame of its thread, reported on standard error there
// and turned into exit status 101.
#pragma once

#include <exception>
#include <source_location>
#include <string>

namespace shell {

inline constexpr int kFatalExitStatus = 101;

class FatalError : public std::exception {
public:
    FatalError(std::string message, std::source_location where);
    // "thread '<name>' failed at <file>:<line>:<column>:\n<message>\n"
    [[nodiscard]] const std::string& report() const { return report_; }
    [[nodiscard]] const char* what() const noexcept override { return report_.c_str(); }

private:
    std::string report_;
};

[[noreturn]] void fatal(std::string message,
                        std::source_location where = std::source_location::current());

// Writes the report to standard error in one piece.
void print_report(const FatalError& error);

}  // namespace shell
