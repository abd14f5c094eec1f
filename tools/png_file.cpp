/*
 * Turns a straight RGBA pixel buffer into the bytes of a PNG file. encode_png checks the buffer
 * size, writes the signature, then three chunks through put_chunk: length, type, data and a CRC
 * each. For the IDAT chunk, filtered_scanlines picks one of five filters per row, and deflate_all
 * compresses the result in a single zlib call. Settings are fixed, so the same pixels always give
 * the same file.
 */
#include "tools/png_file.h"

#include <zlib.h>

#include <array>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

namespace tavu::tools {
namespace {

// Bytes per RGBA pixel, and the distance the filters look back for the left neighbour.
constexpr int kChannels = 4;

// PNG stores integers big-endian: 13 becomes 00 00 00 0D.
void put_u32_be(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

void put_chunk(std::vector<std::uint8_t>& out, std::string_view type,
               std::span<const std::uint8_t> data) {
    put_u32_be(out, static_cast<std::uint32_t>(data.size()));
    // Remembers where the type starts, so the CRC below can cover the type and data once both are
    // appended.
    const std::size_t type_at = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    // The CRC covers the chunk type and its data, not the length.
    const uLong crc = crc32(0L, out.data() + type_at, static_cast<uInt>(out.size() - type_at));
    put_u32_be(out, static_cast<std::uint32_t>(crc));
}

// Picks whichever of a, b and c is closest to a + b - c, preferring a, then b, on ties. With a=10,
// b=20, c=15: p=15, pa=5, pb=5, pc=0, so it returns c.
std::uint8_t paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
    if (pb <= pc) return static_cast<std::uint8_t>(b);
    return static_cast<std::uint8_t>(c);
}

// Applies one of the five PNG filters to a row; `prior` is the unfiltered row above (zeros for
// the first row).
void filter_row(int type, std::span<const std::uint8_t> row, std::span<const std::uint8_t> prior,
                std::span<std::uint8_t> out) {
    for (std::size_t i = 0; i < row.size(); ++i) {
        // The same channel one pixel to the left, and c the one above it. Both are 0 for the first
        // pixel of a row.
        const int a = i >= kChannels ? row[i - kChannels] : 0;
        const int b = prior[i];
        const int c = i >= kChannels ? prior[i - kChannels] : 0;
        int predicted = 0;
        switch (type) {
            case 1:
                predicted = a;
                break;
            case 2:
                predicted = b;
                break;
            case 3:
                // Averages with floor, as the PNG average filter requires, without wrapping past
                // 255.
                predicted = (a + b) / 2;
                break;
            case 4:
                predicted = paeth(a, b, c);
                break;
            default:
                break;
        }
        // Subtraction wraps modulo 256: 3 - 5 stores 254.
        out[i] = static_cast<std::uint8_t>(row[i] - predicted);
    }
}

// The usual heuristic: per row, the filter whose output has the smallest sum of absolute values
// read as signed bytes. Deterministic, and it keeps the files small.
std::vector<std::uint8_t> filtered_scanlines(int width, int height,
                                             std::span<const std::uint8_t> rgba) {
    const std::size_t stride = static_cast<std::size_t>(width) * kChannels;
    std::vector<std::uint8_t> out;
    out.reserve((stride + 1) * static_cast<std::size_t>(height));
    const std::vector<std::uint8_t> zeros(stride, 0);
    std::vector<std::uint8_t> trial(stride);
    std::vector<std::uint8_t> best(stride);
    for (int y = 0; y < height; ++y) {
        const auto row = rgba.subspan(static_cast<std::size_t>(y) * stride, stride);
        const auto prior =
            y == 0 ? std::span<const std::uint8_t>(zeros) : rgba.subspan((y - 1) * stride, stride);
        // -1 means no filter has been tried yet. The strict < below keeps the lowest type on a
        // tie.
        long best_cost = -1;
        int best_type = 0;
        for (int type = 0; type <= 4; ++type) {
            filter_row(type, row, prior, trial);
            long cost = 0;
            // Bytes of 128 or more count as negative, so 254 costs 2.
            for (const std::uint8_t v : trial) cost += v < 128 ? v : 256 - v;
            if (best_cost < 0 || cost < best_cost) {
                best_cost = cost;
                best_type = type;
                // Keeps the winner in best and hands its old buffer to trial as scratch. The next
                // filter_row overwrites all of it.
                best.swap(trial);
            }
        }
        // Each scanline is preceded by its filter type byte.
        out.push_back(static_cast<std::uint8_t>(best_type));
        out.insert(out.end(), best.begin(), best.end());
    }
    return out;
}

std::vector<std::uint8_t> deflate_all(std::span<const std::uint8_t> data) {
    z_stream z{};
    // Fixed settings: the same pixels always give the same stream.
    if (deflateInit2(&z, 9, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    // Sized with deflateBound so the single Z_FINISH call below can finish. The buffer is then
    // trimmed to total_out.
    std::vector<std::uint8_t> out(deflateBound(&z, static_cast<uLong>(data.size())));
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    // Runs before the status check, so the zlib state is released even when it throws.
    deflateEnd(&z);
    if (status != Z_STREAM_END) throw std::runtime_error("deflate did not finish");
    return out;
}

}  // namespace

std::vector<std::uint8_t> encode_png(int width, int height, std::span<const std::uint8_t> rgba) {
    // A 2×3 image needs exactly 24 bytes. Non-positive sizes are refused before any
    // multiplication.
    if (width <= 0 || height <= 0 ||
        rgba.size() != static_cast<std::size_t>(width) * height * kChannels) {
        throw std::invalid_argument("pixel buffer does not match the image size");
    }
    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

    std::vector<std::uint8_t> ihdr;
    put_u32_be(ihdr, static_cast<std::uint32_t>(width));
    put_u32_be(ihdr, static_cast<std::uint32_t>(height));
    // Bit depth 8, colour type 6 (RGBA), compression 0, filter method 0, no interlace.
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    put_chunk(out, "IHDR", ihdr);
    // All compressed data goes into one IDAT chunk.
    put_chunk(out, "IDAT", deflate_all(filtered_scanlines(width, height, rgba)));
    put_chunk(out, "IEND", {});
    return out;
}

}  // namespace tavu::tools
