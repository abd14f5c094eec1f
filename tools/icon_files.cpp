/*
 * Packs images that are already encoded as PNG into a Windows .ico or an Apple .icns container and
 * returns the file's bytes. Both encoders copy the PNG bytes unchanged and write every header
 * field byte by byte: little-endian for .ico, big-endian for .icns. encode_ico writes the whole
 * directory first, with offsets worked out in advance, and then the images in the same order.
 * encode_icns writes each element with its own length and puts the file's total length into the
 * header last.
 */
#include "tools/icon_files.h"

#include <algorithm>
#include <stdexcept>

namespace tavu::tools {
namespace {

void put_u16_le(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put_u32_le(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put_u16_le(out, static_cast<std::uint16_t>(v));
    put_u16_le(out, static_cast<std::uint16_t>(v >> 16));
}

void put_u32_be(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

}  // namespace

std::vector<std::uint8_t> encode_ico(const std::vector<PngImage>& images) {
    constexpr std::uint32_t kHeaderSize = 6;
    constexpr std::uint32_t kEntrySize = 16;
    std::vector<std::uint8_t> out;
    put_u16_le(out, 0);  // reserved
    put_u16_le(out, 1);  // type: icon
    put_u16_le(out, static_cast<std::uint16_t>(images.size()));

    // Image data starts after the 6-byte header and all the 16-byte entries. With the six images
    // that draw_icons passes, that is 6 + 96 = 102.
    auto offset = static_cast<std::uint32_t>(kHeaderSize + kEntrySize * images.size());
    for (const PngImage& image : images) {
        // Sizes from 1 to 256 are allowed; anything outside that range throws before the file is
        // finished.
        if (image.size < 1 || image.size > 256)
            throw std::invalid_argument("icon size out of range");
        // A side of 256 does not fit the byte and is written as 0.
        const auto side = static_cast<std::uint8_t>(image.size == 256 ? 0 : image.size);
        out.push_back(side);
        out.push_back(side);
        out.push_back(0);     // colour count: not a palette image
        out.push_back(0);     // reserved
        put_u16_le(out, 1);   // planes
        put_u16_le(out, 32);  // bits per pixel
        // Each entry records its PNG's length and its offset; the offset then moves past this
        // image for the next entry.
        put_u32_le(out, static_cast<std::uint32_t>(image.png.size()));
        put_u32_le(out, offset);
        offset += static_cast<std::uint32_t>(image.png.size());
    }
    // The images follow in the same order as their entries, which is what makes the precomputed
    // offsets correct.
    for (const PngImage& image : images) out.insert(out.end(), image.png.begin(), image.png.end());
    return out;
}

std::vector<std::uint8_t> encode_icns(const std::vector<IcnsElement>& elements) {
    constexpr std::uint32_t kHeaderSize = 8;  // type and length, big-endian
    // The four length bytes are zeros for now and are overwritten once the total length is known.
    std::vector<std::uint8_t> out = {'i', 'c', 'n', 's', 0, 0, 0, 0};
    for (const IcnsElement& element : elements) {
        if (element.type.size() != 4) throw std::invalid_argument("icns type is not four letters");
        out.insert(out.end(), element.type.begin(), element.type.end());
        // An element's length includes its own 8-byte type and length: a 1000-byte PNG is written
        // as 1008.
        put_u32_be(out, static_cast<std::uint32_t>(kHeaderSize + element.png.size()));
        out.insert(out.end(), element.png.begin(), element.png.end());
    }
    // The file's own length, header included, goes into the header last.
    std::vector<std::uint8_t> length;
    put_u32_be(length, static_cast<std::uint32_t>(out.size()));
    // Overwrites bytes 4 to 7, the file length in the header.
    std::copy(length.begin(), length.end(), out.begin() + 4);
    return out;
}

}  // namespace tavu::tools
