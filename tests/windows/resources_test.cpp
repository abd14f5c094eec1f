// The executable's resources, read back through the Win32 API from this program, which links
// the same resource script (manifest/resources.rc) as the launcher.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace {

// MAKELANGID puts the sublanguage above bit 10, so 1 << 10 plus 9 gives 1024 + 9 = 1033.
constexpr WORD english_us = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
static_assert(english_us == 1033);
constexpr WORD icon_group_id = 32512;
// The resource types by number (the RT_ macros are narrow strings here).
const LPCWSTR rt_icon = MAKEINTRESOURCEW(3);
const LPCWSTR rt_group_icon = MAKEINTRESOURCEW(14);
const LPCWSTR rt_version = MAKEINTRESOURCEW(16);
const LPCWSTR rt_manifest = MAKEINTRESOURCEW(24);
// Edge lengths of the six icon images, in the order of image IDs 1 to 6 and of the group's
// entries.
constexpr std::uint32_t icon_sizes[] = {16, 24, 32, 48, 64, 256};

// Finds a resource of this executable by type and numeric ID in English (US) only, giving an empty
// span when there is none. The span points into the loaded image, so it stays valid while the
// program runs.
std::span<const std::uint8_t> resource(LPCWSTR type, WORD id) {
    const HRSRC found = FindResourceExW(nullptr, type, MAKEINTRESOURCEW(id), english_us);
    if (found == nullptr) return {};
    const auto* data = static_cast<const std::uint8_t*>(LockResource(LoadResource(nullptr, found)));
    return {data, SizeofResource(nullptr, found)};
}

// Little-endian reads, as resource headers use: bytes B0 04 give 0x04B0.
std::uint16_t u16le(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}
std::uint32_t u32le(std::span<const std::uint8_t> bytes, std::size_t at) {
    return u16le(bytes, at) | static_cast<std::uint32_t>(u16le(bytes, at + 2)) << 16;
}
// Big-endian, as PNG stores integers: bytes 00 00 00 0D give 13.
std::uint32_t u32be(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 |
           bytes[at + 3];
}

std::wstring executable_path() {
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return path;
}

// type -> id -> languages, for every resource of this executable.
using ResourceTable = std::map<std::uintptr_t, std::map<std::uintptr_t, std::set<WORD>>>;

// The three callbacks nest: each type enumerates its names, and each name enumerates its
// languages, with the table pointer passed through the LONG_PTR. Types and names are integer IDs,
// so their pointer values serve as keys.
BOOL CALLBACK add_language(HMODULE, LPCWSTR type, LPCWSTR name, WORD language, LONG_PTR table) {
    auto& entries = *reinterpret_cast<ResourceTable*>(table);
    entries[reinterpret_cast<std::uintptr_t>(type)][reinterpret_cast<std::uintptr_t>(name)].insert(
        language);
    return TRUE;
}
BOOL CALLBACK add_name(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR table) {
    // Named (non-numeric) resources would break the table's keys; none may exist.
    if (!IS_INTRESOURCE(name)) return FALSE;
    return EnumResourceLanguagesW(module, type, name, add_language, table);
}
BOOL CALLBACK add_type(HMODULE module, LPWSTR type, LONG_PTR table) {
    // Returning FALSE stops the enumeration.
    if (!IS_INTRESOURCE(type)) return FALSE;
    return EnumResourceNamesW(module, type, add_name, table);
}

// Any extra resource, missing ID or further language makes the maps differ.
TEST(Resources, SectionHoldsIconsVersionAndManifestOnlyAllInEnglishUs) {
    ResourceTable table;
    ASSERT_TRUE(EnumResourceTypesW(nullptr, add_type, reinterpret_cast<LONG_PTR>(&table)));

    const std::set<WORD> english = {english_us};
    const auto id = [](std::uintptr_t n) { return n; };
    const ResourceTable expected = {
        {3 /* RT_ICON */,
         {{id(1), english},
          {id(2), english},
          {id(3), english},
          {id(4), english},
          {id(5), english},
          {id(6), english}}},
        {14 /* RT_GROUP_ICON */, {{id(icon_group_id), english}}},
        {16 /* RT_VERSION */, {{id(1), english}}},
        {24 /* RT_MANIFEST */, {{id(1), english}}},
    };
    EXPECT_EQ(table, expected);
}

TEST(Resources, IconGroupListsSixThirtyTwoBitImagesInSizeOrder) {
    const auto group = resource(rt_group_icon, icon_group_id);
    // The group is a 6-byte header, then one 14-byte entry per image: width, height, colour count,
    // reserved, planes, bit count, byte size and image ID.
    ASSERT_EQ(group.size(), 6u + 6 * 14);  // GRPICONDIR, then six GRPICONDIRENTRYs
    EXPECT_EQ(u16le(group, 0), 0);         // reserved
    EXPECT_EQ(u16le(group, 2), 1);         // icon
    EXPECT_EQ(u16le(group, 4), 6);

    for (std::size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE("entry " + std::to_string(i + 1));
        const auto entry = group.subspan(6 + i * 14, 14);
        const std::uint32_t size = icon_sizes[i];
        EXPECT_EQ(entry[0], size % 256);  // 256 is stored as 0
        EXPECT_EQ(entry[1], size % 256);
        EXPECT_EQ(entry[2], 0);  // colour count
        EXPECT_EQ(entry[3], 0);  // reserved
        EXPECT_EQ(u16le(entry, 4), 1);
        EXPECT_EQ(u16le(entry, 6), 32);
        // The image ID sits at offset 12, after the 4-byte size at offset 8.
        const std::uint16_t image = u16le(entry, 12);
        EXPECT_EQ(image, i + 1);
        // The size in the entry must match the RT_ICON resource it names, here IDs 1 to 6 in
        // order.
        EXPECT_EQ(u32le(entry, 8), resource(rt_icon, image).size());
    }
}

TEST(Resources, IconImagesArePngsWithAlphaOfTheirSize) {
    constexpr std::uint8_t png_signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    for (std::size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE("image " + std::to_string(i + 1));
        const auto png = resource(rt_icon, static_cast<WORD>(i + 1));
        // This is the smallest possible PNG: 8 signature bytes, a 25-byte IHDR chunk (12 bytes of
        // framing plus 13 of data) and a 12-byte empty IEND.
        ASSERT_GE(png.size(), 8u + 25 + 12);
        ASSERT_EQ(std::memcmp(png.data(), png_signature, 8), 0);

        // Chunks: length, type, data, CRC. IHDR first.
        std::vector<std::string> chunks;
        // Stops when fewer than 12 bytes remain, the framing of an empty chunk.
        for (std::size_t at = 8; at + 12 <= png.size();) {
            const std::uint32_t length = u32be(png, at);
            chunks.emplace_back(reinterpret_cast<const char*>(png.data() + at + 4), 4);
            if (chunks.size() == 1) {
                ASSERT_EQ(chunks[0], "IHDR");
                ASSERT_EQ(length, 13u);
                EXPECT_EQ(u32be(png, at + 8), icon_sizes[i]);   // width
                EXPECT_EQ(u32be(png, at + 12), icon_sizes[i]);  // height
                EXPECT_EQ(png[at + 16], 8);                     // bits per channel
                EXPECT_EQ(png[at + 17], 6);                     // RGBA
                EXPECT_EQ(png[at + 20], 0);                     // not interlaced
            }
            // Skips the length, type and CRC (4 bytes each) plus the data, so IHDR moves `at` from
            // 8 to 33.
            at += 12 + std::size_t{length};
        }
        EXPECT_GE(chunks.size(), 3u);
        EXPECT_EQ(chunks.back(), "IEND");
        // Everything between IHDR and IEND must be IDAT, so no other chunk may appear.
        for (std::size_t c = 1; c + 1 < chunks.size(); ++c) EXPECT_EQ(chunks[c], "IDAT");
    }
}

// A fixture holding a copy of the executable's version block for each test.
class VersionBlock : public testing::Test {
  protected:
    // Reads the version block through the file-version API from the executable path, a different
    // route from the FindResource reads above.
    void SetUp() override {
        const std::wstring path = executable_path();
        const DWORD size = GetFileVersionInfoSizeW(path.c_str(), nullptr);
        ASSERT_NE(size, 0u);
        block_.resize(size);
        ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block_.data()));
    }
    // Looks up a sub-block by path inside `block_`. The span points into `block_` and is empty
    // when the lookup fails.
    std::span<const std::uint8_t> query(const wchar_t* sub_block) {
        void* value = nullptr;
        UINT length = 0;
        if (!VerQueryValueW(block_.data(), sub_block, &value, &length)) return {};
        return {static_cast<const std::uint8_t*>(value), length};
    }
    std::vector<std::uint8_t> block_;
};

TEST_F(VersionBlock, FixedFileInformation) {
    const auto bytes = query(L"\\");
    ASSERT_EQ(bytes.size(), sizeof(VS_FIXEDFILEINFO));
    VS_FIXEDFILEINFO fixed;
    std::memcpy(&fixed, bytes.data(), sizeof fixed);
    // The fixed signature and structure version that the format requires.
    EXPECT_EQ(fixed.dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed.dwStrucVersion, 0x00010000u);
    EXPECT_EQ(fixed.dwFileVersionMS, 0x00010000u);  // 1.0
    EXPECT_EQ(fixed.dwFileVersionLS, 0u);           // .0.0
    EXPECT_EQ(fixed.dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed.dwProductVersionLS, 0u);
    EXPECT_EQ(fixed.dwFileFlagsMask, 0x3Fu);
    EXPECT_EQ(fixed.dwFileFlags, 0u);
    EXPECT_EQ(fixed.dwFileOS, 0x00040004u);
    EXPECT_EQ(fixed.dwFileType, 1u);
    EXPECT_EQ(fixed.dwFileSubtype, 0u);
    EXPECT_EQ(fixed.dwFileDateMS, 0u);
    EXPECT_EQ(fixed.dwFileDateLS, 0u);
}

TEST_F(VersionBlock, TranslationIsNeutralLanguageWithUnicodeCodePage) {
    const auto bytes = query(L"\\VarFileInfo\\Translation");
    ASSERT_EQ(bytes.size(), 4u);
    EXPECT_EQ(u16le(bytes, 0), 0x0000);
    // 0x04B0 is 1200 in decimal; the language half is 0000.
    EXPECT_EQ(u16le(bytes, 2), 0x04B0);
}

struct VersionString {
    const wchar_t* key;
    const wchar_t* value;
};
constexpr VersionString version_strings[] = {
    {L"CompanyName", L"TavuPOS"},      {L"FileDescription", L"TavuPOS Demo"},
    {L"FileVersion", L"1.0.0"},        {L"LegalCopyright", L"TavuPOS"},
    {L"ProductName", L"TavuPOS Demo"}, {L"ProductVersion", L"1.0.0"},
};

TEST_F(VersionBlock, StringTableValues) {
    for (const auto& [key, value] : version_strings) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(key)));
        // The path joins language 0000 and code page 04b0, the pair that the Translation entry
        // lists.
        const auto bytes = query((std::wstring(L"\\StringFileInfo\\000004b0\\") + key).c_str());
        // The length counts characters, the closing NUL among them.
        const std::wstring expected = std::wstring(value) + L'\0';
        ASSERT_EQ(bytes.size(), expected.size());
        EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size()),
                  expected);
    }
}

// One node of the version resource: wLength, wValueLength, wType, a NUL-terminated key, padding
// to 4 bytes, the value, padding, then child nodes up to wLength.
struct VersionNode {
    std::wstring key;
    std::vector<VersionNode> children;
};

// Parses one node and its children recursively from a span that starts at the node. It keeps only
// the keys and skips the values.
VersionNode parse_version_node(std::span<const std::uint8_t> bytes) {
    VersionNode node;
    const std::size_t length = u16le(bytes, 0);
    const std::size_t value_length = u16le(bytes, 2);
    const bool text = u16le(bytes, 4) == 1;
    std::size_t at = 6;
    for (; u16le(bytes, at) != 0; at += 2) node.key += static_cast<wchar_t>(u16le(bytes, at));
    // Skips the key's NUL, then rounds up to a multiple of 4. For VS_VERSION_INFO the NUL sits at
    // 36, so 38 rounds to 40.
    at = (at + 2 + 3) & ~std::size_t{3};
    // wValueLength counts characters for text nodes (wType 1) and bytes otherwise, so text values
    // take twice as many bytes.
    at += text ? value_length * 2 : value_length;
    at = (at + 3) & ~std::size_t{3};
    // Children follow up to wLength, each starting on a 4-byte boundary. A zero length ends the
    // loop, since the loop would never advance.
    while (at + 6 <= length) {
        const std::size_t child_length = u16le(bytes, at);
        if (child_length == 0) break;
        node.children.push_back(parse_version_node(bytes.subspan(at, child_length)));
        at = (at + child_length + 3) & ~std::size_t{3};
    }
    return node;
}

// Checks the order as well: StringFileInfo comes before VarFileInfo, and the string keys come in
// the order of version_strings.
TEST(Resources, VersionBlockHoldsOneStringTableWithTheSixKeysInOrder) {
    const VersionNode root = parse_version_node(resource(rt_version, 1));
    EXPECT_EQ(root.key, L"VS_VERSION_INFO");
    ASSERT_EQ(root.children.size(), 2u);

    const VersionNode& strings = root.children[0];
    EXPECT_EQ(strings.key, L"StringFileInfo");
    ASSERT_EQ(strings.children.size(), 1u);
    EXPECT_EQ(strings.children[0].key, L"000004b0");
    std::vector<std::wstring> keys;
    for (const VersionNode& entry : strings.children[0].children) keys.push_back(entry.key);
    std::vector<std::wstring> expected;
    for (const auto& entry : version_strings) expected.emplace_back(entry.key);
    EXPECT_EQ(keys, expected);

    const VersionNode& variables = root.children[1];
    EXPECT_EQ(variables.key, L"VarFileInfo");
    ASSERT_EQ(variables.children.size(), 1u);
    EXPECT_EQ(variables.children[0].key, L"Translation");
}

// Compares the manifest resource with the file it was built from, byte for byte.
TEST(Resources, ManifestIsTheCommonControlsFileByteForByte) {
    // app.manifest is copied beside this program at configure time.
    std::wstring path = executable_path();
    path.resize(path.find_last_of(L'\\') + 1);
    std::ifstream file(std::filesystem::path(path + L"app.manifest"), std::ios::binary);
    ASSERT_TRUE(file) << "app.manifest beside the test program";
    const std::string expected{std::istreambuf_iterator<char>(file), {}};
    EXPECT_EQ(expected.size(), 334u);  // one line, no line break at the end

    const auto manifest = resource(rt_manifest, 1);
    EXPECT_EQ(std::string(manifest.begin(), manifest.end()), expected);
}

}  // namespace
