// Embedded assets: files compiled into the executable as Brotli streams (RFC 7932), and the
// interface through which the shell reads them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace shell {

struct AssetEntry {
    std::string_view path;               // "/" + the file's path inside the frontend folder
    std::span<const std::uint8_t> data;  // one complete Brotli stream of the file
};

// A hash of an inline script or style to add to a page's content-security policy.
struct CspHash {
    std::string_view kind;  // "script" or "style"
    std::string_view hash;  // e.g. "sha256-..."
};

struct PageCspHashes {
    std::string_view path;
    std::span<const CspHash> hashes;
};

// The table as the build generates it. It only refers to constant data of the executable,
// so it is cheap to move and never needs freeing.
struct EmbeddedAssets {
    std::span<const AssetEntry> assets;  // in listing order
    std::span<const CspHash> global_hashes;
    std::span<const PageCspHashes> page_hashes;
};

class Assets {
public:
    virtual ~Assets() = default;
    // Called once when the event loop starts, before any window exists.
    virtual void setup() const {}
    // The decoded bytes of the asset whose path equals `path` exactly, in a new buffer.
    [[nodiscard]] virtual std::optional<std::vector<std::uint8_t>> get(
        std::string_view path) const = 0;
    // Every asset with its stored (compressed) bytes, in table order.
    [[nodiscard]] virtual std::vector<AssetEntry> list() const = 0;
    // The global hashes, then those of the page at `html_path`.
    [[nodiscard]] virtual std::vector<CspHash> csp_hashes(std::string_view html_path) const = 0;
};

class EmbeddedAssetTable final : public Assets {
public:
    explicit EmbeddedAssetTable(EmbeddedAssets table) : table_(table) {}
    [[nodiscard]] std::optional<std::vector<std::uint8_t>> get(
        std::string_view path) const override;
    [[nodiscard]] std::vector<AssetEntry> list() const override;
    [[nodiscard]] std::vector<CspHash> csp_hashes(std::string_view html_path) const override;

private:
    EmbeddedAssets table_;
};

// Decodes one complete Brotli stream into a buffer that starts with room for `stream.size()`
// bytes; nothing when the stream is damaged, truncated or followed by extra bytes.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> brotli_decode(
    std::span<const std::uint8_t> stream);

}  // namespace shell
