// The local origin: where the shell serves the embedded assets to the web view.
//
// WebKit cannot answer plain http itself, so the assets are served under a URI scheme of the
// shell's own; the start page opens at the root of that origin.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/assets.h"

namespace shell {

inline constexpr std::string_view kScheme = "tavu";
inline constexpr std::string_view kLocalHost = "tavupos.localhost";

// "tavu://tavupos.localhost/"
[[nodiscard]] std::string local_origin_root();

// The address a window opens for its start page: "index.html" is the bare root of the local
// origin, any other asset path is joined onto it.
[[nodiscard]] std::string start_page_address(std::string_view start_page);

// The name a request asks for: the address after the origin, cut at the first '?' or '#',
// one trailing '/' dropped, percent-decoded (bad UTF-8 becomes U+FFFD); "index.html" if empty.
[[nodiscard]] std::string requested_name(std::string_view path_query_fragment);

struct ServedAsset {
    std::vector<std::uint8_t> body;
    std::string content_type;
};

// Answers a request under the local origin: tries the name, name + ".html",
// name + "/index.html", then "index.html". Nothing only when even the last one is missing.
[[nodiscard]] std::optional<ServedAsset> serve(const Assets& assets,
                                               std::string_view path_query_fragment);

[[nodiscard]] std::string_view content_type_for(std::string_view asset_path);

}  // namespace shell
