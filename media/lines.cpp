// draw_line: a line, a box outline or a filled box in the current
// destination. Corners are rounded to whole pixels (ties to even) and both
// are included; every pixel is blended once with the colour and clipped.
#include <algorithm>
#include <cstdlib>

#include "media/error_report.h"
#include "media/images.h"
#include "media/raster.h"

namespace {

void fill_box(Image& d, int x0, int y0, int x1, int y1, uint32_t colour) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, d.width - 1);
    y1 = std::min(y1, d.height - 1);
    if (x0 > x1 || y0 > y1) return;
    for (int y = y0; y <= y1; ++y) blend_span(d.row(y) + x0, x1 - x0 + 1, colour);
}

// Steps along the longer axis from (x0, y0) to (x1, y1), both ends
// included; the other coordinate is the start plus i d / n rounded to the
// nearest pixel, halves away from the start. Only the steps whose longer
// coordinate lies on the image are visited.
void plain_line(Image& d, int x0, int y0, int x1, int y1, uint32_t colour) {
    const int64_t dx = int64_t{x1} - x0, dy = int64_t{y1} - y0;
    const bool x_major = std::llabs(dx) >= std::llabs(dy);
    const int64_t n = std::max(std::llabs(dx), std::llabs(dy));
    const int64_t major0 = x_major ? x0 : y0;
    const int64_t dmajor = x_major ? dx : dy, dminor = x_major ? dy : dx;
    const int64_t minor0 = x_major ? y0 : x0;
    const int64_t major_size = x_major ? d.width : d.height;
    const int64_t minor_size = x_major ? d.height : d.width;
    const int64_t step = dmajor >= 0 ? 1 : -1;
    // i such that 0 <= major0 + i step < major_size
    int64_t i_lo, i_hi;
    if (step > 0) {
        i_lo = std::max<int64_t>(0, -major0);
        i_hi = std::min<int64_t>(n, major_size - 1 - major0);
    } else {
        i_lo = std::max<int64_t>(0, major0 - (major_size - 1));
        i_hi = std::min<int64_t>(n, major0);
    }
    for (int64_t i = i_lo; i <= i_hi; ++i) {
        int64_t off = 0;
        if (n > 0) {
            const int64_t num = 2 * i * std::llabs(dminor) + n;
            off = num / (2 * n);
            if (dminor < 0) off = -off;
        }
        const int64_t major = major0 + i * step, minor = minor0 + off;
        if (minor < 0 || minor >= minor_size) continue;
        const int x = static_cast<int>(x_major ? major : minor);
        const int y = static_cast<int>(x_major ? minor : major);
        uint32_t& p = d.row(y)[x];
        p = blend_pixel(p, colour);
    }
}

}  // namespace

void draw_line(double x1, double y1, double x2, double y2, uint32_t colour, LineStyle style) {
    PageGuard guard;
    ImagePtr d = dest_or_report();
    if (!d) return;
    int ax, ay, bx, by;
    if (!pixel_position(x1, ax) || !pixel_position(y1, ay) || !pixel_position(x2, bx) ||
        !pixel_position(y2, by))
        return;
    if (style == LINE_PLAIN) {
        plain_line(*d, ax, ay, bx, by, colour);
        return;
    }
    const int l = std::min(ax, bx), r = std::max(ax, bx);
    const int t = std::min(ay, by), b = std::max(ay, by);
    if (style == LINE_FILLED_BOX) {
        fill_box(*d, l, t, r, b, colour);
        return;
    }
    if (style != LINE_BOX) {
        report_error(5);
        return;
    }
    // The outline: top and bottom rows whole, the sides between them.
    fill_box(*d, l, t, r, t, colour);
    if (b != t) fill_box(*d, l, b, r, b, colour);
    if (b - t >= 2) {
        fill_box(*d, l, t + 1, l, b - 1, colour);
        if (r != l) fill_box(*d, r, t + 1, r, b - 1, colour);
    }
}
