// Single- and double-dot path segments, which the path state removes or resolves.
#pragma once

#include <cstddef>
#include <string_view>

#include "url/percent_encode.h"

namespace url::detail {

constexpr bool equals_ignoring_ascii_case(std::string_view a, std::string_view lower) {
    if (a.size() != lower.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != lower[i]) return false;
    }
    return true;
}

// https://url.spec.whatwg.org/#single-dot-path-segment
constexpr bool is_single_dot_segment(std::string_view s) {
    return s == "." || equals_ignoring_ascii_case(s, "%2e");
}

// https://url.spec.whatwg.org/#double-dot-path-segment
constexpr bool is_double_dot_segment(std::string_view s) {
    return s == ".." || equals_ignoring_ascii_case(s, ".%2e") ||
           equals_ignoring_ascii_case(s, "%2e.") || equals_ignoring_ascii_case(s, "%2e%2e");
}

// Either of the two. Most segments are neither and start with neither "." nor "%".
constexpr bool is_dot_segment(std::string_view s) {
    if (s.empty() || s.size() > 6 || (s.front() != '.' && s.front() != '%')) return false;
    return is_single_dot_segment(s) || is_double_dot_segment(s);
}

}  // namespace url::detail
