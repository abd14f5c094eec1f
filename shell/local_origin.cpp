/*
 * Maps a request under the shell's local origin onto an embedded asset, and builds the addresses
 * that lead there. A request's address tail is cut at its query or fragment and decoded into a
 * name; up to four asset paths are built from that name, and the first one the asset table holds
 * is returned, typed by the extension of the path that matched. No state is kept between calls.
 */
#include "shell/local_origin.h"

#include <array>
#include <utility>

namespace shell {

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Two characters must follow the '%': "a%41" decodes to "aA", while a trailing "a%4" or a
        // "%zz" is copied unchanged.
        if (text[i] == '%' && i + 2 < text.size()) {
            int high = hex_value(text[i + 1]);
            int low = hex_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                bytes.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        bytes.push_back(text[i]);
    }
    return bytes;
}

// Decodes UTF-8, replacing each maximal invalid subsequence with U+FFFD.
std::string utf8_lossy(std::string_view bytes) {
    constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
        unsigned char lead = byte(i);
        std::size_t length = 0;
        // Bounds for the first continuation byte only; the leads below narrow them to shut out
        // overlong forms, surrogates and values past U+10FFFF, and later continuation bytes go
        // back to 80..BF.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead < 0x80) {
            out.push_back(static_cast<char>(lead));
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;  // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            // C0, C1, bytes from F5 up and stray continuation bytes each become one replacement.
            out += kReplacement;
            ++i;
            continue;
        }
        std::size_t k = 1;
        for (; k < length && i + k < bytes.size(); ++k) {
            unsigned char next = byte(i + k);
            if (next < low || next > high) break;
            low = 0x80;
            high = 0xBF;
        }
        if (k == length) {
            out.append(bytes.substr(i, length));
        } else {
            out += kReplacement;
        }
        // Advancing by k rather than by length keeps the byte that broke the sequence for the next
        // round: E2 82 41 gives one U+FFFD and then "A"; a sequence cut off by the end of the
        // input also gives one U+FFFD.
        i += k;
    }
    return out;
}

// "/" followed by the name's path components, empty and "." components dropped.
std::string asset_path_of(std::string_view name) {
    std::string path;
    std::size_t start = 0;
    // The <= lets the piece after the last '/' be visited; "a//./b/" gives "/a/b".
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        std::string_view component = name.substr(start, end - start);
        if (!component.empty() && component != ".") {
            path += '/';
            path += component;
        }
        start = end + 1;
    }
    // A name with no components left, such as "" or "./", maps to the root path.
    return path.empty() ? "/" : path;
}

}  // namespace

std::string local_origin_root() {
    std::string root(kScheme);
    root += "://";
    root += kLocalHost;
    root += '/';
    return root;
}

std::string start_page_address(std::string_view start_page) {
    std::string address = local_origin_root();
    if (start_page != "index.html") {
        while (!start_page.empty() && start_page.front() == '/') start_page.remove_prefix(1);
        address += start_page;
    }
    return address;
}

std::string requested_name(std::string_view path_query_fragment) {
    std::string_view path = path_query_fragment.substr(0, path_query_fragment.find_first_of("?#"));
    // Only one slash goes, before decoding: "/docs/?x=1" yields "docs", and a bare "/" leaves
    // nothing and so becomes "index.html".
    if (!path.empty() && path.back() == '/') path.remove_suffix(1);
    std::string decoded = utf8_lossy(percent_decode(path));
    if (decoded.empty()) return "index.html";
    // A single leading '/' is removed, including one that came from "%2F".
    if (decoded.front() == '/') decoded.erase(0, 1);
    return decoded;
}

std::string_view content_type_for(std::string_view asset_path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kTypes{{
        {".html", "text/html"},
        {".png", "image/png"},
        {".css", "text/css"},
        {".js", "text/javascript"},
        {".json", "application/json"},
        {".svg", "image/svg+xml"},
        {".ico", "image/vnd.microsoft.icon"},
        {".txt", "text/plain"},
    }};
    // The first matching suffix in table order wins and the match is case-sensitive: "app.min.js"
    // is text/javascript, "PAGE.HTML" is application/octet-stream.
    for (const auto& [extension, type] : kTypes) {
        if (asset_path.ends_with(extension)) return type;
    }
    return "application/octet-stream";
}

std::optional<ServedAsset> serve(const Assets& assets, std::string_view path_query_fragment) {
    const std::string name = requested_name(path_query_fragment);
    // For the name "about" these are "/about", "/about.html", "/about/index.html" and
    // "/index.html", so an unknown name falls back to the start page.
    const std::array<std::string, 4> candidates{
        asset_path_of(name),
        asset_path_of(name + ".html"),
        asset_path_of(name + "/index.html"),
        asset_path_of("index.html"),
    };
    for (const std::string& path : candidates) {
        if (auto body = assets.get(path)) {
            // The type comes from the path that matched, so the index.html fallback is served as
            // text/html.
            return ServedAsset{std::move(*body), std::string(content_type_for(path))};
        }
    }
    return std::nullopt;
}

}  // namespace shell
