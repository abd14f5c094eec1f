// The shell's built-in command names, module by module, as the access-control tables list them.
// Only names: nothing in this build implements these commands, and the shell refuses every call.
#pragma once

#include <span>
#include <string_view>

namespace manifest {

struct ShellCommand {
    std::string_view name;  // snake_case, unique within its module
    bool in_default_set = false;
};

struct ShellModule {
    std::string_view name;                   // "core:<module>"
    std::span<const ShellCommand> commands;  // in the shell's listing order
};

// The nine modules in the shell's listing order, which is also the order of the "core"
// module's default set (not the byte order of the names).
[[nodiscard]] std::span<const ShellModule> shell_modules();

}  // namespace manifest
