// The basic URL parser's state machine (parser.cpp), for url::parse, the fast path that hands
// over to it, and the tests that hold the two to each other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "url/url.h"

namespace url::detail {

// The offsets are 32-bit; this keeps the serialised text below 4 GiB whatever the encoding
// and IDNA expand.
inline constexpr std::size_t kMaxInput = std::size_t{256} << 20;

// A point in a run of the state machine on some input, taken from the fast path
// (fast_path.h): the URL record as the state machine has it when `pointer` points at the first
// code point of a path segment, of the query or of the fragment, in the matching state. Or,
// with `state` done, the finished URL.
struct Handover {
    enum class State : std::uint8_t { path, query, fragment, done };
    Url url;
    std::size_t pointer = 0;
    State state = State::done;
};

// https://url.spec.whatwg.org/#concept-basic-url-parser, without the fast path.
[[nodiscard]] std::optional<Url> run_state_machine(std::string_view input, const Url* base);

// The same run on the same input and base, from `handover` on instead of from the start.
[[nodiscard]] std::optional<Url> continue_state_machine(std::string_view input, const Url* base,
                                                        Handover handover);

}  // namespace url::detail
