// The shipped images' file structure: the launcher page's logo and the bundle icons must be plain
// 8-bit RGBA PNGs with no ancillary chunks, and the containers must hold them as Windows and
// macOS expect.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// TAVU_SOURCE_DIR is a macro supplied at compile time; the image paths below are relative to it.
const std::filesystem::path kSource = TAVU_SOURCE_DIR;

// A missing file yields empty bytes, which callers check before parsing.
Bytes read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// PNG and ICNS store sizes big-endian; span's operator[] is unchecked, so callers must keep at + 4
// within b.
std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 |
           std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}
// ICO fields are little-endian; for example, bytes 20 00 give 32.
std::uint16_t le16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
    // Two halves combined: bytes 16 00 00 00 give 22.
    return le16(b, at) | std::uint32_t{le16(b, at + 2)} << 16;
}

// CRC-32 as PNG defines it (ISO 3309, reflected, polynomial 0xEDB88320).
std::uint32_t crc32(std::span<const std::uint8_t> data) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const std::uint8_t byte : data) {
        crc ^= byte;
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is XORed in only for a set bit, without a branch.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

struct Png {
    std::vector<std::string> chunks;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bit_depth = 0;
    int colour_type = 0;
    int interlace = 0;
};

// Walks the chunk list; a broken file is an error value naming what is wrong.
std::expected<Png, std::string> read_png(std::span<const std::uint8_t> b) {
    constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P',  'N',  'G',
                                                        '\r', '\n', 0x1a, '\n'};
    if (b.size() < 8 || !std::equal(kSignature.begin(), kSignature.end(), b.begin())) {
        return std::unexpected("no PNG signature");
    }
    Png png;
    std::size_t at = 8;
    // Each chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC: 12 bytes plus the
    // length.
    while (at < b.size()) {
        if (b.size() - at < 12) return std::unexpected("truncated chunk header");
        const std::uint32_t length = be32(b, at);
        // The bounds are written as subtractions from the size, so a length near 2^32 cannot
        // overflow the sum.
        if (b.size() - at - 12 < length) return std::unexpected("chunk runs past the end");
        // The CRC covers the type and the data but not the length field.
        const auto typed = b.subspan(at + 4, 4 + length);
        const std::string type(typed.begin(), typed.begin() + 4);
        if (crc32(typed) != be32(b, at + 8 + length)) return std::unexpected("bad CRC in " + type);
        if (type == "IHDR") {
            if (length != 13) return std::unexpected("IHDR is not 13 bytes");
            // IHDR data starts at at + 8: width and height take 4 bytes each, then bit depth at
            // +16, colour type at +17, compression and filter at +18 and +19, interlace at +20.
            png.width = be32(b, at + 8);
            png.height = be32(b, at + 12);
            png.bit_depth = b[at + 16];
            png.colour_type = b[at + 17];
            png.interlace = b[at + 20];
        }
        png.chunks.push_back(type);
        at += 12 + length;
        // Bytes after IEND are an error; a file with no IEND leaves the loop without an error, and
        // the chunk-list check then catches it.
        if (type == "IEND" && at != b.size()) return std::unexpected("bytes after IEND");
    }
    return png;
}

// The one shape every shipped image has.
void expect_plain_rgba_png(std::span<const std::uint8_t> bytes, std::uint32_t size,
                           const std::string& what) {
    SCOPED_TRACE(what);
    const auto png = read_png(bytes);
    ASSERT_TRUE(png.has_value()) << png.error();
    // Exactly these three chunks: a single IDAT and no ancillary chunk.
    EXPECT_EQ(png->chunks, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    EXPECT_EQ(png->width, size);
    EXPECT_EQ(png->height, size);
    EXPECT_EQ(png->bit_depth, 8);
    // Colour type 6 is truecolour with alpha, and interlace 0 means none.
    EXPECT_EQ(png->colour_type, 6);
    EXPECT_EQ(png->interlace, 0);
}

struct PngCase {
    const char* path;
    std::uint32_t size;
};

// Lets googletest print a case readably in failure messages.
void PrintTo(const PngCase& c, std::ostream* os) {
    *os << c.path << ' ' << c.size << " px";
}

class ShippedPng : public testing::TestWithParam<PngCase> {};

TEST_P(ShippedPng, IsPlainRgbaOfItsSize) {
    const Bytes bytes = read_file(kSource / GetParam().path);
    ASSERT_FALSE(bytes.empty()) << GetParam().path;
    expect_plain_rgba_png(bytes, GetParam().size, GetParam().path);
}

INSTANTIATE_TEST_SUITE_P(Images, ShippedPng,
                         testing::Values(PngCase{"web/icono.png", 128},
                                         PngCase{"icons/32x32.png", 32},
                                         PngCase{"icons/128x128.png", 128},
                                         PngCase{"icons/128x128@2x.png", 256}),
                         [](const testing::TestParamInfo<PngCase>& case_info) {
                             std::string name = case_info.param.path;
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });

// The checker itself: an ancillary chunk and a damaged byte must not pass unnoticed.
TEST(PngReader, SeesAncillaryChunksAndDamage) {
    const Bytes logo = read_file(kSource / "web/icono.png");
    // 8 signature bytes plus the 25-byte IHDR chunk (12 + 13) put the next chunk at offset 33.
    ASSERT_GT(logo.size(), 33u);

    // A gAMA chunk (gamma 1/2.2) right after IHDR, as many encoders write it.
    Bytes gamma = {0, 0, 0, 4, 'g', 'A', 'M', 'A', 0, 0, 0xb1, 0x8f};
    // The CRC over the type and data is appended big-endian, so the inserted chunk is valid and
    // must be listed rather than rejected.
    const std::uint32_t crc = crc32(std::span(gamma).subspan(4));
    for (int shift = 24; shift >= 0; shift -= 8)
        gamma.push_back(static_cast<std::uint8_t>(crc >> shift));
    Bytes with_gamma = logo;
    with_gamma.insert(with_gamma.begin() + 33, gamma.begin(), gamma.end());
    const auto read = read_png(with_gamma);
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(read->chunks, (std::vector<std::string>{"IHDR", "gAMA", "IDAT", "IEND"}));

    Bytes damaged = logo;
    // IDAT starts at 33 and its data at 41, so byte 45 lies in the data; the CRC then no longer
    // matches.
    damaged[45] ^= 0x01;  // inside IDAT's data
    EXPECT_FALSE(read_png(damaged).has_value());
}

TEST(IconIco, SixPngImagesInOrder) {
    const Bytes ico = read_file(kSource / "icons/icon.ico");
    ASSERT_GE(ico.size(), 6u);
    EXPECT_EQ(le16(ico, 0), 0);  // reserved
    EXPECT_EQ(le16(ico, 2), 1);  // icon, not cursor
    constexpr std::array<std::uint32_t, 6> kSizes = {16, 24, 32, 48, 64, 256};
    ASSERT_EQ(le16(ico, 4), kSizes.size());
    // A 6-byte header followed by a 16-byte directory entry per image.
    ASSERT_GE(ico.size(), 6 + 16 * kSizes.size());

    std::size_t expected_offset = 6 + 16 * kSizes.size();
    for (std::size_t n = 0; n < kSizes.size(); ++n) {
        SCOPED_TRACE("entry " + std::to_string(n + 1));
        const std::size_t e = 6 + 16 * n;
        // An ICO width or height byte of 0 stands for 256.
        const std::uint8_t side = kSizes[n] == 256 ? 0 : static_cast<std::uint8_t>(kSizes[n]);
        EXPECT_EQ(ico[e], side);          // width
        EXPECT_EQ(ico[e + 1], side);      // height
        EXPECT_EQ(ico[e + 2], 0);         // colour count
        EXPECT_EQ(ico[e + 3], 0);         // reserved
        EXPECT_EQ(le16(ico, e + 4), 1);   // planes
        EXPECT_EQ(le16(ico, e + 6), 32);  // bits per pixel
        const std::uint32_t bytes = le32(ico, e + 8);
        const std::uint32_t offset = le32(ico, e + 12);
        // Images follow the directory back to back, in entry order.
        EXPECT_EQ(offset, expected_offset);
        // Widened to size_t, so offset plus length cannot wrap in 32 bits.
        ASSERT_LE(std::size_t{offset} + bytes, ico.size());
        expect_plain_rgba_png(std::span(ico).subspan(offset, bytes), kSizes[n],
                              std::to_string(kSizes[n]) + " px image");
        // The next image must start where this one ends, and the check after the loop rules out
        // trailing bytes.
        expected_offset = std::size_t{offset} + bytes;
    }
    EXPECT_EQ(expected_offset, ico.size());
}

TEST(IconIcns, PngElementsOfTheirSizes) {
    const Bytes icns = read_file(kSource / "icons/icon.icns");
    ASSERT_GE(icns.size(), 8u);
    EXPECT_EQ(std::string(icns.begin(), icns.begin() + 4), "icns");
    // The length in the ICNS header covers the whole file.
    EXPECT_EQ(be32(icns, 4), icns.size());

    const std::vector<std::pair<std::string, std::uint32_t>> expected = {
        {"ic07", 128}, {"ic08", 256}, {"ic09", 512}};
    std::vector<std::pair<std::string, std::uint32_t>> found;
    std::size_t at = 8;
    while (at + 8 <= icns.size()) {
        const std::string type(icns.begin() + at, icns.begin() + at + 4);
        const std::uint32_t length = be32(icns, at + 4);
        // Each element's length includes its 8-byte header; anything less would underflow length -
        // 8 or stop the walk from advancing.
        ASSERT_GE(length, 8u) << type;
        ASSERT_LE(at + length, icns.size()) << type;
        const auto png = read_png(std::span(icns).subspan(at + 8, length - 8));
        ASSERT_TRUE(png.has_value()) << type << ": " << png.error();
        // The size is taken from the PNG itself; the expected list then checks element types and
        // sizes in order.
        expect_plain_rgba_png(std::span(icns).subspan(at + 8, length - 8), png->width, type);
        found.emplace_back(type, png->width);
        at += length;
    }
    EXPECT_EQ(at, icns.size());
    EXPECT_EQ(found, expected);
}

// The bundle's separate PNGs are the same drawings as the logo and the container images.
TEST(IconSet, SameSizesHoldTheSameImage) {
    const Bytes logo = read_file(kSource / "web/icono.png");
    EXPECT_EQ(read_file(kSource / "icons/128x128.png"), logo);

    const Bytes ico = read_file(kSource / "icons/icon.ico");
    ASSERT_GE(ico.size(), 6 + 16 * 6u);
    const auto ico_image = [&ico](std::size_t entry) {
        const std::size_t e = 6 + 16 * entry;
        const std::size_t offset = le32(ico, e + 12);
        const std::size_t bytes = le32(ico, e + 8);
        // An entry that points past the end gives empty bytes, failing the comparison instead of
        // reading out of range.
        return offset + bytes <= ico.size()
                   ? Bytes(ico.begin() + offset, ico.begin() + offset + bytes)
                   : Bytes();
    };
    // Entries 2 and 5 hold the 32 px and 256 px images, following kSizes order.
    EXPECT_EQ(read_file(kSource / "icons/32x32.png"), ico_image(2));
    EXPECT_EQ(read_file(kSource / "icons/128x128@2x.png"), ico_image(5));
}

}  // namespace
