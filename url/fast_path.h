// The fast path for URLs that are already in normal form (fast_path.cpp).
#pragma once

#include <optional>
#include <string_view>

#include "url/parser.h"
#include "url/url.h"

namespace url::detail {

// When `input` starts as an absolute URL with a special scheme other than "file", written as
// the serialiser writes it (at most without the "/" of an empty path, and with a host or port
// that the host parser or the port state rewrites): the URL, if all of `input` is in that
// form (state done), or else the point where the state machine takes over, at the first path
// segment, query or fragment that is not. Nothing when the scheme or authority is not in that
// form, or has user information. Whatever the base, such a start parses the same.
[[nodiscard]] std::optional<Handover> parse_normal_form_start(std::string_view input);

// The URL when all of `input` is in that form: the fast path alone.
[[nodiscard]] std::optional<Url> parse_normal_form(std::string_view input);

}  // namespace url::detail
