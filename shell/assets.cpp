/*
 * Decodes Brotli-compressed embedded assets and answers lookups on the generated table. get finds
 * an entry by exact path with a linear scan and decodes it into a fresh buffer, list hands out the
 * stored entries, and csp_hashes joins global and page hashes.
 */
#include "shell/assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

namespace shell {

std::optional<std::vector<std::uint8_t>> brotli_decode(std::span<const std::uint8_t> stream) {
    std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
    if (!decoder) return std::nullopt;

    // At least one byte, so out.data() points at room even for an empty stream; the buffer doubles
    // whenever the decoder runs out of space, for example 100, 200, then 400 bytes.
    std::vector<std::uint8_t> out(std::max<std::size_t>(stream.size(), 1));
    std::size_t written = 0;
    const std::uint8_t* next_in = stream.data();
    std::size_t available_in = stream.size();
    for (;;) {
        std::uint8_t* next_out = out.data() + written;
        std::size_t available_out = out.size() - written;
        BrotliDecoderResult result = BrotliDecoderDecompressStream(
            decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
        // Counts total output from what the decoder left unused in the whole buffer, since
        // next_out began after the bytes already written.
        written = out.size() - available_out;
        switch (result) {
            case BROTLI_DECODER_RESULT_SUCCESS:
                // Bytes after the end of the stream mean it is not the stream we stored.
                if (available_in != 0) return std::nullopt;
                out.resize(written);
                return out;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
                out.resize(out.size() * 2);
                break;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // truncated
            case BROTLI_DECODER_RESULT_ERROR:
                return std::nullopt;
        }
    }
}

std::optional<std::vector<std::uint8_t>> EmbeddedAssetTable::get(std::string_view path) const {
    for (const AssetEntry& entry : table_.assets) {
        // The first entry with that path wins; a damaged stream gives nothing rather than falling
        // through to a later entry.
        if (entry.path == path) return brotli_decode(entry.data);
    }
    return std::nullopt;
}

std::vector<AssetEntry> EmbeddedAssetTable::list() const {
    return {table_.assets.begin(), table_.assets.end()};
}

std::vector<CspHash> EmbeddedAssetTable::csp_hashes(std::string_view html_path) const {
    std::vector<CspHash> hashes(table_.global_hashes.begin(), table_.global_hashes.end());
    for (const PageCspHashes& page : table_.page_hashes) {
        if (page.path == html_path)
            hashes.insert(hashes.end(), page.hashes.begin(), page.hashes.end());
    }
    return hashes;
}

}  // namespace shell
