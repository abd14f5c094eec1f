/*
 * Builds a fatal error's report once, when it is constructed, from the thread's name and the throw
 * site; fatal() only throws it and print_report() writes those bytes unchanged.
 */
#include "shell/fatal.h"

#include <cstdio>
#include <string>

#include "platform/thread.h"

namespace shell {

FatalError::FatalError(std::string message, std::source_location where) {
    report_ = "thread '";
    report_ += platform::current_thread_name();
    report_ += "' failed at ";
    report_ += where.file_name();
    report_ += ':';
    report_ += std::to_string(where.line());
    report_ += ':';
    report_ += std::to_string(where.column());
    report_ += ":\n";
    report_ += message;
    report_ += '\n';
}

void fatal(std::string message, std::source_location where) {
    throw FatalError(std::move(message), where);
}

void print_report(const FatalError& error) {
    std::fwrite(error.report().data(), 1, error.report().size(), stderr);
    // Flushes at once, so the report is out before anything else happens to the process.
    std::fflush(stderr);
}

}  // namespace shell
