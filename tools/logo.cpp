#include "tools/logo.h"

#include <cairo.h>

#include <memory>
#include <numbers>
#include <stdexcept>

namespace tavu::tools {
namespace {

// The picture is laid out on a 128-unit square; cairo scales it to each size.
constexpr double kSide = 128;

struct Rgb {
    double r, g, b;
};
constexpr Rgb rgb(unsigned hex) {
    return {((hex >> 16) & 0xff) / 255.0, ((hex >> 8) & 0xff) / 255.0, (hex & 0xff) / 255.0};
}
constexpr Rgb kRed = rgb(0xe52b2b);
constexpr Rgb kWhite = rgb(0xffffff);
constexpr Rgb kYellow = rgb(0xffc83d);

void set_colour(cairo_t* cr, Rgb c) {
    cairo_set_source_rgb(cr, c.r, c.g, c.b);
}

void rounded_rect(cairo_t* cr, double x, double y, double w, double h, double r) {
    constexpr double q = std::numbers::pi / 2;
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -q, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, q);
    cairo_arc(cr, x + r, y + h - r, r, q, 2 * q);
    cairo_arc(cr, x + r, y + r, r, 2 * q, 3 * q);
    cairo_close_path(cr);
}

// The square's outline: its corners are cut to arcs of a quarter of the side.
void draw_square(cairo_t* cr) {
    rounded_rect(cr, 0, 0, kSide, kSide, 32);
    cairo_fill(cr);
}

// Everything inside the square, on an opaque red ground that covers the whole canvas.
void draw_picture(cairo_t* cr) {
    set_colour(cr, kRed);
    cairo_paint(cr);

    // The terminal, flat white: screen, neck, and a base that widens towards the bottom.
    set_colour(cr, kWhite);
    rounded_rect(cr, 24, 33, 48, 32, 4);
    cairo_fill(cr);
    cairo_rectangle(cr, 43, 64, 10, 12);  // neck: 11 high, overlapping the screen by one unit
    cairo_fill(cr);
    cairo_move_to(cr, 24, 76);
    cairo_line_to(cr, 104, 76);
    cairo_line_to(cr, 109, 105);
    cairo_line_to(cr, 19, 105);
    cairo_close_path(cr);
    cairo_fill(cr);

    // The receipt, upper right and taller than the screen, its bottom torn in three points.
    constexpr double left = 80, right = 103, top = 23, valley = 56, point = 60;
    constexpr double step = (right - left) / 6;
    cairo_move_to(cr, left, top);
    cairo_line_to(cr, right, top);
    cairo_line_to(cr, right, valley);
    for (int i = 5; i >= 0; --i) cairo_line_to(cr, left + i * step, i % 2 == 1 ? point : valley);
    cairo_close_path(cr);
    cairo_fill(cr);

    // Cut-outs in the background red: the base's slot and the receipt's two printed lines.
    set_colour(cr, kRed);
    rounded_rect(cr, 44, 87.5, 40, 6, 3);
    cairo_fill(cr);
    cairo_set_line_width(cr, 2.5);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, 86, 31);
    cairo_line_to(cr, 97, 31);
    cairo_move_to(cr, 86, 38);
    cairo_line_to(cr, 93, 38);
    cairo_stroke(cr);

    // The screen's yellow dot, near its upper right corner.
    set_colour(cr, kYellow);
    cairo_arc(cr, 64.5, 40.5, 4.5, 0, 2 * std::numbers::pi);
    cairo_fill(cr);
}

struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

Surface render(cairo_format_t format, int size, void (*draw)(cairo_t*)) {
    Surface surface(cairo_image_surface_create(format, size, size));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        throw std::runtime_error("cannot create a cairo image surface");
    }
    const std::unique_ptr<cairo_t, ContextDeleter> cr(cairo_create(surface.get()));
    cairo_scale(cr.get(), size / kSide, size / kSide);
    draw(cr.get());
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) throw std::runtime_error("cairo failed");
    cairo_surface_flush(surface.get());
    return surface;
}

}  // namespace

std::vector<std::uint8_t> draw_logo(int size) {
    // Colour and shape are drawn apart and joined per pixel: the colours come from an opaque
    // layer and the alpha from the square's coverage, so the anti-aliased corners keep the exact
    // red instead of a colour rounded through premultiplied alpha. Nothing but the square's own
    // red comes near its corners, so no colour is lost by this.
    const Surface colour = render(CAIRO_FORMAT_RGB24, size, draw_picture);
    const Surface shape = render(CAIRO_FORMAT_A8, size, draw_square);

    const unsigned char* colour_data = cairo_image_surface_get_data(colour.get());
    const int colour_stride = cairo_image_surface_get_stride(colour.get());
    const unsigned char* shape_data = cairo_image_surface_get_data(shape.get());
    const int shape_stride = cairo_image_surface_get_stride(shape.get());

    std::vector<std::uint8_t> rgba;
    rgba.reserve(static_cast<std::size_t>(size) * size * 4);
    for (int y = 0; y < size; ++y) {
        // RGB24 keeps each pixel in a native-endian 32-bit word, 0x00RRGGBB.
        const auto* row = reinterpret_cast<const std::uint32_t*>(colour_data + y * colour_stride);
        const unsigned char* alpha = shape_data + y * shape_stride;
        for (int x = 0; x < size; ++x) {
            const bool visible = alpha[x] != 0;
            const std::uint32_t p = visible ? row[x] : 0;
            rgba.push_back(static_cast<std::uint8_t>(p >> 16));
            rgba.push_back(static_cast<std::uint8_t>(p >> 8));
            rgba.push_back(static_cast<std::uint8_t>(p));
            rgba.push_back(alpha[x]);
        }
    }
    return rgba;
}

}  // namespace tavu::tools
