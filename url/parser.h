// The basic URL parser's state machine (parser.cpp), for url::parse and the tests that hold the
// fast path to it.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "url/url.h"

namespace url::detail {

// The offsets are 32-bit; this keeps the serialised text below 4 GiB whatever the encoding
// and IDNA expand.
inline constexpr std::size_t kMaxInput = std::size_t{256} << 20;

// https://url.spec.whatwg.org/#concept-basic-url-parser, without the fast path.
[[nodiscard]] std::optional<Url> run_state_machine(std::string_view input, const Url* base);

}  // namespace url::detail
