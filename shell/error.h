// The shell's error value: a message meant for a person, in the shell's diagnostic form.
#pragma once

#include <string>
#include <utility>

namespace shell {

class Error {
public:
    explicit Error(std::string message) : message_(std::move(message)) {}
    [[nodiscard]] const std::string& message() const { return message_; }

private:
    std::string message_;
};

}  // namespace shell
