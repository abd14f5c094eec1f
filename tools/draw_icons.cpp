// Draws the TavuPOS logo and writes every image that the application ships: the launcher page's
// logo and the bundle icons. Run by hand (the `draw-icons` target); its output is committed.
//
//   draw_icons <web-dir> <icons-dir>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/icon_files.h"
#include "tools/logo.h"
#include "tools/png_file.h"

namespace {

using tavu::tools::draw_logo;
using tavu::tools::encode_png;

std::vector<std::uint8_t> logo_png(int size) {
    return encode_png(size, size, draw_logo(size));
}

[[nodiscard]] std::expected<void, std::string> write_file(const std::filesystem::path& path,
                                                          const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) return std::unexpected("cannot write " + path.string());
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: draw_icons <web-dir> <icons-dir>\n");
        return 2;
    }
    const std::filesystem::path web = argv[1];
    const std::filesystem::path icons = argv[2];

    // The Windows icon group's sizes, in its order.
    std::vector<tavu::tools::PngImage> ico;
    for (const int size : {16, 24, 32, 48, 64, 256}) ico.push_back({size, logo_png(size)});

    // PNG elements at 128, 256 and 512 pixels; macOS scales them down for smaller sizes.
    const std::vector<tavu::tools::IcnsElement> icns = {
        {"ic07", logo_png(128)}, {"ic08", logo_png(256)}, {"ic09", logo_png(512)}};

    const std::vector<std::pair<std::filesystem::path, std::vector<std::uint8_t>>> files = {
        {web / "icono.png", logo_png(128)},
        {icons / "32x32.png", logo_png(32)},
        {icons / "128x128.png", logo_png(128)},
        {icons / "128x128@2x.png", logo_png(256)},
        {icons / "icon.ico", tavu::tools::encode_ico(ico)},
        {icons / "icon.icns", tavu::tools::encode_icns(icns)},
    };
    for (const auto& [path, bytes] : files) {
        if (auto written = write_file(path, bytes); !written) {
            std::fprintf(stderr, "draw_icons: %s\n", written.error().c_str());
            return 1;
        }
    }
    return 0;
}
