// The access-control tables of the application manifest: the shell's built-in permission
// catalogue, one manifest per module, and the application's grants, which are none.
#pragma once

#include "shell/acl.h"

namespace manifest {

// Builds the catalogue at run time from the shell's command table: for every command an
// "allow-" and a "deny-" permission, each module's default set, and the "core" module whose
// default set gathers the others'. Nothing is granted, so no page may call any command.
[[nodiscard]] shell::acl::AccessControl build_access_control();

}  // namespace manifest
