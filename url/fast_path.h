// The fast path for URLs that are already in normal form (fast_path.cpp).
#pragma once

#include <optional>
#include <string_view>

#include "url/url.h"

namespace url::detail {

// The URL that the basic URL parser would give for `input`, when `input` is an absolute URL
// with a special scheme other than "file" that is already written as the serialiser writes it
// (at most without the "/" of an empty path); nothing for any other input, which then needs
// the full state machine. Whatever the base, such an input parses the same.
[[nodiscard]] std::optional<Url> parse_normal_form(std::string_view input);

}  // namespace url::detail
