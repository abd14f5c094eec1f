// The inputs the URL benchmarks parse: the conformance data's cases and a deterministic set
// of URLs shaped like those a launcher and a browser meet.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

// One case of the web-platform-tests URL data.
struct ConformanceCase {
    std::string input;
    std::optional<std::string> base;  // parse the input against this, when present
    std::optional<std::string> href;  // the expected serialisation; nothing means failure
};

// Every case of urltestdata.json (its comment strings skipped); an error text when the file
// cannot be read or is not that data.
[[nodiscard]] std::optional<std::vector<ConformanceCase>> load_conformance(const std::string& path,
                                                                           std::string* error);

// `count` URLs from a fixed seed, so every run and every machine parses the same text: http(s)
// mostly, with ports, user information, percent-escapes, internationalised and punycode
// domains, IPv4 and IPv6 hosts, dot segments, queries and fragments.
[[nodiscard]] std::vector<std::string> generate_urls(std::size_t count);

// Whether the input starts with a scheme (after the C0 controls and spaces the parser strips),
// i.e. it needs no base.
[[nodiscard]] bool has_scheme(std::string_view input);

[[nodiscard]] std::size_t total_bytes(const std::vector<std::string>& inputs);

}  // namespace bench
