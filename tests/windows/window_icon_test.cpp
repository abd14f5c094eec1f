// The default window icon, read from this program's own icon group (manifest/resources.rc) and
// from fixture DLLs with older, bitmap-only icons; the pixel read is replaced where a test needs
// a failure or pixels of its own. Every read is watched for handles left behind.
#include <windows.h>

#include <wincodec.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "import_hook.h"
#include "manifest/window_icon.h"
#include "manifest/window_icon_win32.h"

namespace {

using manifest::detail::IconError;
using manifest::detail::IconSize;
using manifest::detail::Pixels;

// Handles this program obtained and released through the calls the icon reader makes.
struct HandleCounts {
    int icons_loaded = 0;
    int icons_destroyed = 0;
    int bitmaps_received = 0;  // from GetIconInfo
    int objects_deleted = 0;
    int dcs_created = 0;
    int dcs_deleted = 0;
};
// Shared by all six counting wrappers and reset by start_counting before each read. It is global
// because the replacement functions receive no context of their own.
HandleCounts counts;

// One variable for each function type holds the original import that count_calls replaced, so each
// wrapper can forward to the real call.
template <typename Function>
Function real = nullptr;

HANDLE WINAPI counted_load_image(HINSTANCE module, LPCWSTR name, UINT type, int width, int height,
                                 UINT flags) {
    // Each wrapper forwards first and then counts only successful results, so a failed call never
    // unbalances a pair.
    const HANDLE image = real<decltype(&LoadImageW)>(module, name, type, width, height, flags);
    if (image != nullptr) ++counts.icons_loaded;
    return image;
}
BOOL WINAPI counted_destroy_icon(HICON icon) {
    const BOOL done = real<decltype(&DestroyIcon)>(icon);
    if (done) ++counts.icons_destroyed;
    return done;
}
BOOL WINAPI counted_get_icon_info(HICON icon, ICONINFO* info) {
    const BOOL done = real<decltype(&GetIconInfo)>(icon, info);
    // A successful GetIconInfo hands the caller up to two bitmaps that it must delete. Each
    // non-null one is counted so that DeleteObject calls can be balanced against them.
    if (done) counts.bitmaps_received += (info->hbmColor != nullptr) + (info->hbmMask != nullptr);
    return done;
}
BOOL WINAPI counted_delete_object(HGDIOBJ object) {
    const BOOL done = real<decltype(&DeleteObject)>(object);
    if (done) ++counts.objects_deleted;
    return done;
}
HDC WINAPI counted_create_compatible_dc(HDC dc) {
    const HDC created = real<decltype(&CreateCompatibleDC)>(dc);
    if (created != nullptr) ++counts.dcs_created;
    return created;
}
BOOL WINAPI counted_delete_dc(HDC dc) {
    const BOOL done = real<decltype(&DeleteDC)>(dc);
    if (done) ++counts.dcs_deleted;
    return done;
}

template <typename Function>
void count_calls(const char* dll, const char* name, Function replacement) {
    // replace_import's return is kept as the real function. A null return means that name is not
    // imported from dll, and the assertion reports it.
    real<Function> =
        reinterpret_cast<Function>(replace_import(dll, name, reinterpret_cast<void*>(replacement)));
    ASSERT_NE(real<Function>, nullptr) << name << " is imported from " << dll;
}

void start_counting() {
    // The imports are patched once per process. A second patch would store the counting wrapper
    // itself as the real function, and every call would then recurse.
    static std::once_flag hooked;
    std::call_once(hooked, [] {
        count_calls("user32.dll", "LoadImageW", &counted_load_image);
        count_calls("user32.dll", "DestroyIcon", &counted_destroy_icon);
        count_calls("user32.dll", "GetIconInfo", &counted_get_icon_info);
        count_calls("gdi32.dll", "DeleteObject", &counted_delete_object);
        count_calls("gdi32.dll", "CreateCompatibleDC", &counted_create_compatible_dc);
        count_calls("gdi32.dll", "DeleteDC", &counted_delete_dc);
    });
    // Counts start from zero for each read, so every check covers only the read it wraps.
    counts = {};
}

// Runs `read` and checks that it released every handle it obtained. Returns the result.
template <typename Read>
auto releasing_every_handle(Read read) {
    start_counting();
    auto result = read();
    // Every handle obtained during the read must have been released by the time it returns,
    // including on failure paths.
    EXPECT_EQ(counts.icons_destroyed, counts.icons_loaded) << "icons";
    EXPECT_EQ(counts.objects_deleted, counts.bitmaps_received) << "bitmaps";
    EXPECT_EQ(counts.dcs_deleted, counts.dcs_created) << "device contexts";
    return result;
}

HMODULE this_program() {
    return GetModuleHandleW(nullptr);
}

HMODULE load_beside_this_program(const wchar_t* file) {
    // The buffer is large enough for a long path; it is then cut to the length that
    // GetModuleFileNameW returns.
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    // Keeps the directory and its trailing backslash, so the file name can be appended directly.
    path.resize(path.find_last_of(L'\\') + 1);
    return LoadLibraryW((path + file).c_str());
}

std::string describe(const IconError& error) {
    char code[16];
    // Prints the code as eight hex digits with a 0x prefix, before the message.
    std::snprintf(code, sizeof code, "0x%08X", error.code);
    return code + (" " + error.message);
}

// RT_ICON image `id` of this program decoded by the Windows Imaging Component: RGBA, top-down.
Pixels decode_png_image(WORD id, std::uint32_t size) {
    // Resource type 3 is RT_ICON, the single images; the group that lists them is a different
    // type.
    const HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(3));
    if (found == nullptr) return {};
    auto* data = static_cast<BYTE*>(LockResource(LoadResource(nullptr, found)));
    const DWORD length = SizeofResource(nullptr, found);

    // The result is ignored: the WIC calls below only need COM to be initialised on this thread.
    static_cast<void>(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    IWICImagingFactory* factory = nullptr;
    IWICStream* stream = nullptr;
    IWICBitmapDecoder* decoder = nullptr;
    IWICBitmapFrameDecode* frame = nullptr;
    IWICBitmapSource* converted = nullptr;
    // Sized for the requested square at 4 bytes a pixel; the stride passed to CopyPixels is size ×
    // 4.
    Pixels bgra(std::size_t{size} * size * 4);
    // The && chain stops at the first failed step. Objects from later steps stay null, and the
    // release loop skips them.
    const bool ok =
        SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_PPV_ARGS(&factory))) &&
        SUCCEEDED(factory->CreateStream(&stream)) &&
        SUCCEEDED(stream->InitializeFromMemory(data, length)) &&
        SUCCEEDED(factory->CreateDecoderFromStream(stream, nullptr, WICDecodeMetadataCacheOnDemand,
                                                   &decoder)) &&
        SUCCEEDED(decoder->GetFrame(0, &frame)) &&
        SUCCEEDED(WICConvertBitmapSource(GUID_WICPixelFormat32bppBGRA, frame, &converted)) &&
        SUCCEEDED(
            converted->CopyPixels(nullptr, size * 4, static_cast<UINT>(bgra.size()), bgra.data()));
    // Released in reverse order of creation.
    for (IUnknown* object : {static_cast<IUnknown*>(converted), static_cast<IUnknown*>(frame),
                             static_cast<IUnknown*>(decoder), static_cast<IUnknown*>(stream),
                             static_cast<IUnknown*>(factory)}) {
        if (object != nullptr) object->Release();
    }
    if (!ok) return {};
    // Swaps the blue and red bytes of each pixel, turning WIC's BGRA into the reader's RGBA.
    for (std::size_t i = 0; i < bgra.size(); i += 4) std::swap(bgra[i], bgra[i + 2]);
    return bgra;
}

// Alpha must match everywhere, colour wherever the pixel shows at all: the colour of a fully
// transparent pixel is not part of the picture.
void expect_same_picture(std::span<const std::uint8_t> actual,
                         std::span<const std::uint8_t> expected, std::uint32_t width) {
    ASSERT_EQ(actual.size(), expected.size());
    int mismatches = 0;
    // Stops after five mismatching pixels, so a wholly wrong image does not flood the log.
    for (std::size_t i = 0; i < actual.size() && mismatches < 5; i += 4) {
        const auto got = actual.subspan(i, 4);
        const auto want = expected.subspan(i, 4);
        const bool same =
            got[3] == want[3] && (want[3] == 0 || std::equal(got.begin(), got.end(), want.begin()));
        if (!same) {
            ++mismatches;
            // Byte offset to coordinates: with width 16, i = 136 is pixel 34, which is (2, 2).
            ADD_FAILURE() << "pixel (" << i / 4 % width << ", " << i / 4 / width << "): got "
                          << testing::PrintToString(std::vector(got.begin(), got.end()))
                          << ", expected "
                          << testing::PrintToString(std::vector(want.begin(), want.end()));
        }
    }
}

TEST(DefaultWindowIcon, ReadsTheProgramsIconAtTheSystemIconSize) {
    const auto icon = releasing_every_handle([] { return manifest::read_default_window_icon(); });
    ASSERT_TRUE(icon.has_value());
    // icon_dimension turns the system metric into the side that is read (a metric of 0 or less
    // becomes 32), so the expected size follows the machine's setting.
    const std::uint32_t width = manifest::detail::icon_dimension(GetSystemMetrics(SM_CXICON));
    const std::uint32_t height = manifest::detail::icon_dimension(GetSystemMetrics(SM_CYICON));
    EXPECT_EQ(icon->width, width);
    EXPECT_EQ(icon->height, height);
    ASSERT_EQ(icon->rgba.size(), std::size_t{width} * height * 4);

    // The picture is a rounded square: transparent corners, an opaque middle.
    const auto alpha = [&](std::uint32_t x, std::uint32_t y) {
        // Row-major RGBA: the alpha of (x, y) is at byte (y × width + x) × 4 + 3.
        return icon->rgba[(std::size_t{y} * width + x) * 4 + 3];
    };
    EXPECT_EQ(alpha(0, 0), 0);
    EXPECT_EQ(alpha(width - 1, 0), 0);
    EXPECT_EQ(alpha(0, height - 1), 0);
    EXPECT_EQ(alpha(width - 1, height - 1), 0);
    EXPECT_EQ(alpha(width / 2, height / 2), 255);
}

TEST(DefaultWindowIcon, EachImageOfTheGroupReadsAsItsPngWithAlpha) {
    // RT_ICON ids 1 to 6 are taken to hold these sizes, in this order.
    const std::uint32_t sizes[] = {16, 24, 32, 48, 64, 256};
    for (WORD id = 1; id <= 6; ++id) {
        const std::uint32_t size = sizes[id - 1];
        SCOPED_TRACE(std::to_string(size) + " pixels");
        const Pixels expected = decode_png_image(id, size);
        ASSERT_EQ(expected.size(), std::size_t{size} * size * 4) << "the PNG decodes";

        const auto icon = releasing_every_handle([&] {
            // The requested size equals the image's own size, so the image is read without scaling
            // and can be compared pixel by pixel with its decoded PNG.
            return manifest::detail::read_icon(this_program(), {size, size});
        });
        ASSERT_TRUE(icon.has_value()) << describe(icon.error());
        EXPECT_EQ(icon->width, size);
        EXPECT_EQ(icon->height, size);
        // Colours under alpha 0 are not compared, since that colour is not part of the picture.
        expect_same_picture(icon->rgba, expected, size);
    }
}

// The fixtures' pixel (x, y): red 0xC0, green 0x40 + y, blue 0x10 + x.
std::vector<std::uint8_t> fixture_pixel(std::uint32_t x, std::uint32_t y, std::uint8_t alpha) {
    // Channels hold the pixel's coordinates, so any misplaced or swapped pixel shows up as a wrong
    // value.
    return {0xC0, static_cast<std::uint8_t>(0x40 + y), static_cast<std::uint8_t>(0x10 + x), alpha};
}

TEST(DefaultWindowIcon, BitmapIconWithoutAlphaTakesItFromTheMask) {
    const HMODULE fixture = load_beside_this_program(L"icon_without_alpha.dll");
    ASSERT_NE(fixture, nullptr);
    const auto icon = releasing_every_handle([&] {
        return manifest::detail::read_icon(fixture, {8, 8});
    });
    ASSERT_TRUE(icon.has_value()) << describe(icon.error());
    ASSERT_EQ(icon->rgba.size(), 8u * 8 * 4);
    for (std::uint32_t y = 0; y < 8; ++y) {
        for (std::uint32_t x = 0; x < 8; ++x) {
            // The mask's set bits (transparent) are those left of the diagonal.
            const std::uint8_t alpha = x < y ? 0 : 255;
            // Byte offset of pixel (x, y) in the 8 × 8 RGBA image; for (2, 5) this is 42 × 4 =
            // 168.
            const std::size_t at = (y * 8 + x) * 4;
            EXPECT_EQ(std::vector(icon->rgba.begin() + at, icon->rgba.begin() + at + 4),
                      fixture_pixel(x, y, alpha))
                << "pixel (" << x << ", " << y << ")";
        }
    }
    FreeLibrary(fixture);
}

TEST(DefaultWindowIcon, OneNonZeroAlphaByteKeepsTheAlphaOfEveryPixel) {
    const HMODULE fixture = load_beside_this_program(L"icon_with_one_alpha_pixel.dll");
    ASSERT_NE(fixture, nullptr);
    const auto icon = releasing_every_handle([&] {
        return manifest::detail::read_icon(fixture, {8, 8});
    });
    ASSERT_TRUE(icon.has_value()) << describe(icon.error());
    ASSERT_EQ(icon->rgba.size(), 8u * 8 * 4);
    for (std::uint32_t y = 0; y < 8; ++y) {
        for (std::uint32_t x = 0; x < 8; ++x) {
            // The mask would make those right of the diagonal opaque.
            const std::uint8_t alpha = x == 2 && y == 5 ? 0x80 : 0;
            const std::size_t at = (y * 8 + x) * 4;
            EXPECT_EQ(std::vector(icon->rgba.begin() + at, icon->rgba.begin() + at + 4),
                      fixture_pixel(x, y, alpha))
                << "pixel (" << x << ", " << y << ")";
        }
    }
    FreeLibrary(fixture);
}

TEST(DefaultWindowIcon, ModuleWithoutTheIconGroupGivesNoIcon) {
    const HMODULE stub = load_beside_this_program(L"rundll32.exe");  // the hand-off stub
    ASSERT_NE(stub, nullptr);
    const auto icon = releasing_every_handle([&] {
        return manifest::detail::read_icon(stub, {32, 32});
    });
    ASSERT_FALSE(icon.has_value());
    // A set top bit marks a failure HRESULT, as opposed to a success or a plain Win32 number.
    EXPECT_NE(icon.error().code & 0x80000000u, 0u) << "a failure code: " << describe(icon.error());
    FreeLibrary(stub);
}

TEST(DefaultWindowIcon, SystemMetricOfZeroOrLessMeansThirtyTwo) {
    // Only metrics of zero or less are replaced by 32; any positive metric, even 1, passes through
    // unchanged.
    EXPECT_EQ(manifest::detail::icon_dimension(0), 32u);
    EXPECT_EQ(manifest::detail::icon_dimension(-1), 32u);
    EXPECT_EQ(manifest::detail::icon_dimension(1), 1u);
    EXPECT_EQ(manifest::detail::icon_dimension(48), 48u);
}

// A pixel read that answers from a script and remembers the bitmaps it was handed.
struct ScriptedRead {
    // answers are consumed front first, one for each read. bitmaps and sizes record each call, so
    // the tests can check how many reads happened and with what.
    std::deque<std::expected<Pixels, IconError>> answers;
    std::vector<HBITMAP> bitmaps;
    std::vector<IconSize> sizes;
};
// Global because the pixel read is passed to read_icon as a plain function; SetUp points it at the
// fixture's script and TearDown clears it.
ScriptedRead* script = nullptr;

std::expected<Pixels, IconError> scripted_read(HBITMAP bitmap, std::uint32_t width,
                                               std::uint32_t height) {
    script->bitmaps.push_back(bitmap);
    script->sizes.push_back({width, height});
    // The bitmap must still be alive when it is handed over for reading.
    EXPECT_NE(GetObjectType(bitmap), 0u) << "a live bitmap";
    // A read beyond the script fails instead of inventing pixels.
    if (script->answers.empty()) return std::unexpected(IconError{0x80004005, "no answer left"});
    auto answer = std::move(script->answers.front());
    script->answers.pop_front();
    return answer;
}

// Reads this program's icon group with the pixel reads scripted.
class ScriptedPixels : public testing::Test {
  protected:
    void SetUp() override { script = &script_; }
    void TearDown() override {
        script = nullptr;
        // After the read, every bitmap that was handed out must have been deleted; GetObjectType
        // returns 0 for a handle that no longer names an object.
        for (HBITMAP bitmap : script_.bitmaps) EXPECT_EQ(GetObjectType(bitmap), 0u) << "deleted";
    }
    // The default size of 4 × 2 gives 8 pixels, or 32 bytes for each scripted answer.
    std::expected<shell::Icon, IconError> read(IconSize size = {4, 2}) {
        return releasing_every_handle(
            [&] { return manifest::detail::read_icon(this_program(), size, scripted_read); });
    }
    ScriptedRead script_;
};

Pixels repeated(std::vector<std::uint8_t> pixel, std::size_t count) {
    Pixels pixels;
    for (std::size_t i = 0; i < count; ++i) pixels.insert(pixels.end(), pixel.begin(), pixel.end());
    return pixels;
}

TEST_F(ScriptedPixels, FailedColourReadGivesNoIcon) {
    // The colour read fails, so its code comes back unchanged and the mask is never read (one
    // bitmap only).
    script_.answers.push_back(std::unexpected(IconError{0x80070008, ""}));
    const auto icon = read();
    ASSERT_FALSE(icon.has_value());
    EXPECT_EQ(icon.error().code, 0x80070008u);
    EXPECT_EQ(script_.bitmaps.size(), 1u);
}

TEST_F(ScriptedPixels, FailedMaskReadGivesNoIcon) {
    script_.answers.push_back(Pixels(4 * 2 * 4, 0));  // no alpha: the mask is read next
    script_.answers.push_back(
        std::unexpected(IconError{0x80004005, "GetDIBits copied 1 of 2 scan lines"}));
    const auto icon = read();
    ASSERT_FALSE(icon.has_value());
    EXPECT_EQ(icon.error().message, "GetDIBits copied 1 of 2 scan lines");
    ASSERT_EQ(script_.bitmaps.size(), 2u);
    EXPECT_NE(script_.bitmaps[0], script_.bitmaps[1]);  // the colour bitmap, then the mask
}

TEST_F(ScriptedPixels, EveryReadIsOfTheRequestedSize) {
    script_.answers.push_back(Pixels(5 * 3 * 4, 0));
    script_.answers.push_back(Pixels(5 * 3 * 4, 0));
    // Both the colour read and the mask read must ask for 5 × 3, the requested size.
    ASSERT_TRUE(read({5, 3}).has_value());
    ASSERT_EQ(script_.sizes.size(), 2u);
    for (const IconSize& size : script_.sizes) {
        EXPECT_EQ(size.width, 5u);
        EXPECT_EQ(size.height, 3u);
    }
}

TEST_F(ScriptedPixels, AlphaAndByteOrderAsRead) {
    // BGRA as the system delivers it; one pixel with any alpha keeps every pixel's alpha.
    Pixels colour = repeated({0x11, 0x22, 0x33, 0x00}, 8);
    // The alpha byte of pixel 5 sits at offset 5 × 4 + 3 = 23; that one byte keeps the colour
    // read's alpha for every pixel.
    colour[5 * 4 + 3] = 0x01;
    script_.answers.push_back(colour);
    const auto icon = read();
    ASSERT_TRUE(icon.has_value());
    EXPECT_EQ(script_.bitmaps.size(), 1u) << "the mask is read only when no pixel has alpha";
    // The expected bytes are the input with the first and third bytes swapped, because the
    // system's BGRA becomes RGBA.
    Pixels expected = repeated({0x33, 0x22, 0x11, 0x00}, 8);
    expected[5 * 4 + 3] = 0x01;
    EXPECT_EQ(icon->rgba, expected);
    EXPECT_EQ(icon->width, 4u);
    EXPECT_EQ(icon->height, 2u);
}

TEST_F(ScriptedPixels, MaskDecidesAlphaByItsFirstByte) {
    script_.answers.push_back(repeated({0x11, 0x22, 0x33, 0x00}, 8));
    // Black (first byte 0) is a cleared AND bit: opaque. Only the first byte counts.
    script_.answers.push_back(Pixels{
        0x00, 0x00, 0x00, 0x00,  // opaque
        0xFF, 0xFF, 0xFF, 0x00,  // transparent
        0x00, 0xFF, 0xFF, 0xFF,  // opaque
        0x01, 0x00, 0x00, 0x00,  // transparent
        0xFF, 0x00, 0x00, 0x00,  // transparent
        0x00, 0x00, 0x00, 0xFF,  // opaque
        0x80, 0x80, 0x80, 0x80,  // transparent
        0x00, 0x00, 0x00, 0x00,  // opaque
    });
    const auto icon = read();
    ASSERT_TRUE(icon.has_value());
    std::vector<std::uint8_t> alphas;
    for (std::size_t i = 3; i < icon->rgba.size(); i += 4) alphas.push_back(icon->rgba[i]);
    // Traced from each first byte: 0x00 gives 255, 0xFF gives 0, 0x00 gives 255, 0x01 gives 0,
    // 0xFF gives 0, 0x00 gives 255, 0x80 gives 0, 0x00 gives 255.
    EXPECT_EQ(alphas, (std::vector<std::uint8_t>{255, 0, 255, 0, 0, 255, 0, 255}));
    // The colour still comes from the colour read, in RGBA order; the mask supplies only alpha.
    EXPECT_EQ(std::vector(icon->rgba.begin(), icon->rgba.begin() + 3),
              (std::vector<std::uint8_t>{0x33, 0x22, 0x11}));
}

TEST_F(ScriptedPixels, AllTransparentIsStillAnIcon) {
    script_.answers.push_back(Pixels(4 * 2 * 4, 0));
    // Every mask byte is 0xFF, so every pixel becomes transparent, and the result is still a
    // successful icon.
    script_.answers.push_back(Pixels(4 * 2 * 4, 0xFF));
    const auto icon = read();
    ASSERT_TRUE(icon.has_value());
    EXPECT_EQ(icon->rgba, Pixels(4 * 2 * 4, 0));
}

TEST_F(ScriptedPixels, ShorterMaskCompletesOnlyThePixelsItHas) {
    script_.answers.push_back(Pixels(4 * 2 * 4, 0));
    script_.answers.push_back(Pixels(3 * 4, 0));  // three pixels, all opaque
    const auto icon = read();
    ASSERT_TRUE(icon.has_value());
    // The three-pixel mask makes pixels 0 to 2 opaque; pixels 3 to 7 keep the colour read's alpha
    // of 0.
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(icon->rgba[i * 4 + 3], i < 3 ? 255 : 0) << i;
}

TEST(PixelRead, FewerScanLinesThanAskedForIsAFailure) {
    // A 16 × 16 bitmap at 32 bits a pixel, so a full read is 1024 bytes.
    const HBITMAP bitmap = CreateBitmap(16, 16, 1, 32, nullptr);
    ASSERT_NE(bitmap, nullptr);
    const auto read = [&](std::uint32_t height, DWORD last_error) {
        // The last error is set before each read, so the failure path sees a chosen value.
        SetLastError(last_error);
        return releasing_every_handle(
            [&] { return manifest::detail::read_pixels(bitmap, 16, height); });
    };

    const auto whole = read(16, 0);
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(whole->size(), 16u * 16 * 4);

    // Asking for 32 scan lines from a 16-line bitmap copies only 16. With no last error, the
    // failure is reported with a fixed code and a message that gives the count.
    const auto short_read = read(32, 0);
    ASSERT_FALSE(short_read.has_value());
    EXPECT_EQ(short_read.error().code, 0x80004005u);
    EXPECT_EQ(short_read.error().message, "GetDIBits copied 16 of 32 scan lines");

    // A last error left by the failed read is the failure's code, alone.
    const auto with_error = read(32, ERROR_INVALID_HANDLE);
    ASSERT_FALSE(with_error.has_value());
    // ERROR_INVALID_HANDLE (6), in HRESULT form, is 0x80070006; its message is empty.
    EXPECT_EQ(with_error.error().code, 0x80070006u);
    EXPECT_EQ(with_error.error().message, "");
    DeleteObject(bitmap);
}

}  // namespace
