// How far the path, query and fragment of a special URL are in normal form (part of the fast
// path, fast_path.h): written as the serialiser writes them, so that parsing copies them as
// they are. Byte by byte, the reference; and sixteen bytes at a time, for inputs that are in
// normal form all through.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "url/parser.h"

namespace url::detail {

// Where the path, query and fragment stop being in normal form. Offsets are input indices.
struct NormalFormRest {
    // done when all of it is in normal form; otherwise the state in which the state machine
    // continues at `pointer`.
    Handover::State state = Handover::State::done;
    std::size_t end = 0;      // [path start, end) goes into the URL's text as it is
    std::size_t pointer = 0;  // where the state machine continues
    std::size_t search_start = std::string_view::npos;  // the '?', if any before `end`
    std::size_t hash_start = std::string_view::npos;    // the '#', if any before `end`

    [[nodiscard]] bool operator==(const NormalFormRest&) const = default;
};

// The path of a special URL starts at `path_start` in `input`, which is a '/', '?', '#' or the
// end of `input`. Path segments: bytes outside the path percent-encode set, no '\' and no
// single- or double-dot segment; query: bytes outside the special-query percent-encode set;
// fragment: bytes outside the fragment percent-encode set. Sixteen bytes at a time where the
// machine has 16-byte vector instructions (SSE2), byte by byte from where that finds a byte
// out of place.
[[nodiscard]] NormalFormRest scan_normal_form_rest(std::string_view input, std::size_t path_start);

// The same answer, byte by byte all through.
[[nodiscard]] NormalFormRest scan_normal_form_rest_bytewise(std::string_view input,
                                                            std::size_t path_start);

}  // namespace url::detail
