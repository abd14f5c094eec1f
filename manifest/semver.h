// Semantic versions: https://semver.org/spec/v2.0.0.html
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "shell/config.h"

namespace manifest {

// Three dot-separated numbers without leading zeros, then an optional pre-release after "-"
// and optional build metadata after "+", and nothing else.
[[nodiscard]] std::expected<shell::SemVer, std::string> parse_semver(std::string_view text);

}  // namespace manifest
