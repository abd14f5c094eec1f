// The host parser and serialisers: https://url.spec.whatwg.org/#hosts-(domains-and-ip-addresses)
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "url/url.h"

namespace url::detail {

// Host-parses `input` (https://url.spec.whatwg.org/#concept-host-parser) and appends the
// serialised host to `out`. Nothing on failure, with `out` as it was.
[[nodiscard]] std::optional<HostKind> parse_host(std::string_view input, bool is_opaque,
                                                 std::string& out);

}  // namespace url::detail
