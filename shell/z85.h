// Z85 (ZeroMQ RFC 32): binary data as printable text, four bytes to five characters, with an
// alphabet that needs no quoting in source code or JSON strings.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace shell::z85 {

// Nothing when the length is not a multiple of four.
[[nodiscard]] std::optional<std::string> encode(std::span<const std::uint8_t> bytes);

// Nothing when the length is not a multiple of five, a character is outside the alphabet, or a
// group of five stands for more than 32 bits.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> decode(std::string_view text);

}  // namespace shell::z85
