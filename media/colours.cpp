// Colour values, the destination's colours, and clearing.
#include <algorithm>
#include <cmath>

#include "core/numeric.h"
#include "media/error_report.h"
#include "media/images.h"
#include "media/raster.h"

namespace {

// A component rounded to the nearest integer (ties to even) and limited to
// 0..255; a value that is not a number counts as 0.
uint32_t component(double v) {
    if (std::isnan(v)) return 0;
    return static_cast<uint32_t>(round_even(std::clamp(v, 0.0, 255.0)));
}

}  // namespace

uint32_t rgba_colour(double r, double g, double b, double a) {
    return component(a) << 24 | component(r) << 16 | component(g) << 8 | component(b);
}

uint32_t rgb_colour(double r, double g, double b) { return rgba_colour(r, g, b, 255); }

// On a 32-bit destination packing and colour matching give the same value.
uint32_t rgba_pack(double r, double g, double b, double a) { return rgba_colour(r, g, b, a); }

void set_colour(uint32_t foreground) {
    ImagePtr d = dest_or_report();
    if (d) d->foreground = foreground;
}

void set_colour(uint32_t foreground, uint32_t background) {
    ImagePtr d = dest_or_report();
    if (!d) return;
    d->foreground = foreground;
    d->background = background;
}

namespace {

// Clearing sets every pixel of the destination; it does not blend. With no
// views in this platform, the graphics view of method 1 is the whole image.
void clear_to(int method, const uint32_t* colour) {
    PageGuard guard;
    ImagePtr d = dest_or_report();
    if (!d) return;
    if (method != 0 && method != 1) {
        report_error(5);
        return;
    }
    std::fill(d->pixels.begin(), d->pixels.end(), colour ? *colour : d->background);
}

}  // namespace

void clear_image(int method, uint32_t colour) { clear_to(method, &colour); }

void clear_image(int method) { clear_to(method, nullptr); }
