// put_image: a rectangle of one image into a rectangle of another.
//
// Corners are whole pixels (rounded to nearest, ties to even) and both are
// included, so (80, 340)-(119, 399) is 40 x 60 pixels. A reversed pair of
// destination (or source) corners mirrors along that axis. Destination
// pixel j of a span of dw pixels takes source position (j + 0.5) sw / dw
// - 0.5 of a span of sw pixels:
//  - same size: an exact copy, whatever the smoothing request;
//  - otherwise the nearest source pixel (the one containing that position's
//    centre), or with smoothing the bilinear mean of the four around it,
//    weighted in 1/256 steps and by alpha, taking no pixel from outside the
//    source rectangle.
// Source pixels outside the source image are transparent. The result is
// blended source-over into the destination and clipped to it.
#include <algorithm>
#include <cstring>

#include "media/error_report.h"
#include "media/images.h"
#include "media/raster.h"

namespace {

// Runs of fully transparent or fully opaque pixels are common in sprite
// sheets, the frame texture and the page: a block of eight that is all one
// or the other is skipped or copied whole, and only mixed blocks go pixel
// by pixel.
inline void blend_one(uint32_t& d, uint32_t p) {
    const uint32_t a = p >> 24;
    if (a == 255) {
        d = p;
    } else if (a != 0) {
        d = blend_pixel(d, p);
    }
}

}  // namespace

void blend_row(uint32_t* d, const uint32_t* s, int n) {
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        uint32_t all = 0xFFFFFFFFu, any = 0;
        for (int k = 0; k < 8; ++k) {
            all &= s[i + k];
            any |= s[i + k];
        }
        if ((any >> 24) == 0) continue;
        if ((all >> 24) == 0xFF) {
            std::memcpy(d + i, s + i, 8 * sizeof(uint32_t));
            continue;
        }
        for (int k = 0; k < 8; ++k) blend_one(d[i + k], s[i + k]);
    }
    for (; i < n; ++i) blend_one(d[i], s[i]);
}

void blend_row_reversed(uint32_t* d, const uint32_t* s_last, int n) {
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        uint32_t all = 0xFFFFFFFFu, any = 0;
        for (int k = 0; k < 8; ++k) {
            all &= s_last[-(i + k)];
            any |= s_last[-(i + k)];
        }
        if ((any >> 24) == 0) continue;
        if ((all >> 24) == 0xFF) {
            for (int k = 0; k < 8; ++k) d[i + k] = s_last[-(i + k)];
            continue;
        }
        for (int k = 0; k < 8; ++k) blend_one(d[i + k], s_last[-(i + k)]);
    }
    for (; i < n; ++i) blend_one(d[i], s_last[-i]);
}

namespace {

// Nearest source offset (0..sw-1) for destination offset j (0..dw-1).
inline int nearest_offset(int64_t j, int64_t sw, int64_t dw) {
    return static_cast<int>(((2 * j + 1) * sw) / (2 * dw));
}

// Bilinear taps along one axis: offsets i0, i1 in 0..sw-1 and the weight
// of i1 in 1/256.
struct Tap {
    int i0, i1, f;
};
inline Tap bilinear_tap(int64_t j, int64_t sw, int64_t dw) {
    const int64_t num = (2 * j + 1) * sw - dw;  // position x 2dw
    const int64_t den = 2 * dw;
    Tap t{0, 0, 0};
    if (num > 0) {
        t.i0 = static_cast<int>(num / den);
        t.f = static_cast<int>(((num % den) * 256 + dw) / den);
        if (t.f == 256) {
            ++t.i0;
            t.f = 0;
        }
    }
    if (t.i0 >= sw - 1) {
        t.i0 = static_cast<int>(sw - 1);
        t.f = 0;
    }
    t.i1 = std::min<int>(t.i0 + 1, static_cast<int>(sw - 1));
    return t;
}

inline uint32_t pixel_or_clear(const Image& s, int x, int y) {
    if (x < 0 || y < 0 || x >= s.width || y >= s.height) return 0;
    return s.row(y)[x];
}

struct Spans {
    bool mirror_x, mirror_y;
    int dl, dt;            // destination left and top (unclipped)
    int64_t dw, dh;        // destination size
    int sl, st;            // source left and top
    int64_t sw, sh;        // source size
    int cx0, cx1, cy0, cy1;  // clipped destination
};

void put_same_size(Image& d, const Image& s, const Spans& k) {
    for (int y = k.cy0; y <= k.cy1; ++y) {
        const int j = y - k.dt;
        const int sy = k.st + (k.mirror_y ? static_cast<int>(k.sh) - 1 - j : j);
        if (sy < 0 || sy >= s.height) continue;
        int x0 = k.cx0, x1 = k.cx1;
        // Keep the source columns inside the source image.
        if (!k.mirror_x) {
            // sx = sl + (x - dl)
            x0 = std::max(x0, k.dl - k.sl);
            x1 = std::min(x1, k.dl - k.sl + s.width - 1);
            if (x0 > x1) continue;
            blend_row(d.row(y) + x0, s.row(sy) + (k.sl + x0 - k.dl), x1 - x0 + 1);
        } else {
            // sx = sl + sw - 1 - (x - dl)
            const int base = k.dl + k.sl + static_cast<int>(k.sw) - 1;
            x0 = std::max(x0, base - (s.width - 1));
            x1 = std::min(x1, base);
            if (x0 > x1) continue;
            blend_row_reversed(d.row(y) + x0, s.row(sy) + (base - x0), x1 - x0 + 1);
        }
    }
}

void put_nearest(Image& d, const Image& s, const Spans& k) {
    const int n = k.cx1 - k.cx0 + 1;
    std::vector<int> cols(n);
    for (int i = 0; i < n; ++i) {
        int64_t j = k.cx0 + i - k.dl;
        if (k.mirror_x) j = k.dw - 1 - j;
        const int sx = k.sl + nearest_offset(j, k.sw, k.dw);
        cols[i] = (sx >= 0 && sx < s.width) ? sx : -1;
    }
    for (int y = k.cy0; y <= k.cy1; ++y) {
        int64_t j = y - k.dt;
        if (k.mirror_y) j = k.dh - 1 - j;
        const int sy = k.st + nearest_offset(j, k.sh, k.dh);
        if (sy < 0 || sy >= s.height) continue;
        const uint32_t* srow = s.row(sy);
        uint32_t* drow = d.row(y) + k.cx0;
        for (int i = 0; i < n; ++i) {
            if (cols[i] < 0) continue;
            const uint32_t p = srow[cols[i]];
            const uint32_t a = p >> 24;
            if (a == 255) {
                drow[i] = p;
            } else if (a != 0) {
                drow[i] = blend_pixel(drow[i], p);
            }
        }
    }
}

void put_bilinear(Image& d, const Image& s, const Spans& k) {
    const int n = k.cx1 - k.cx0 + 1;
    std::vector<Tap> cols(n);
    for (int i = 0; i < n; ++i) {
        int64_t j = k.cx0 + i - k.dl;
        if (k.mirror_x) j = k.dw - 1 - j;
        cols[i] = bilinear_tap(j, k.sw, k.dw);
    }
    // With the source rectangle inside the source image no tap needs a
    // bounds test.
    const bool inside = k.sl >= 0 && k.st >= 0 && k.sl + k.sw <= s.width && k.st + k.sh <= s.height;
    for (int y = k.cy0; y <= k.cy1; ++y) {
        int64_t j = y - k.dt;
        if (k.mirror_y) j = k.dh - 1 - j;
        const Tap ty = bilinear_tap(j, k.sh, k.dh);
        const int sy0 = k.st + ty.i0, sy1 = k.st + ty.i1;
        const uint32_t* r0 = inside ? s.row(sy0) : nullptr;
        const uint32_t* r1 = inside ? s.row(sy1) : nullptr;
        const uint32_t fy = static_cast<uint32_t>(ty.f), gy = 256 - fy;
        uint32_t* drow = d.row(y) + k.cx0;
        for (int i = 0; i < n; ++i) {
            const Tap& tx = cols[i];
            const int sx0 = k.sl + tx.i0, sx1 = k.sl + tx.i1;
            uint32_t p[4];
            if (inside) {
                p[0] = r0[sx0];
                p[1] = r0[sx1];
                p[2] = r1[sx0];
                p[3] = r1[sx1];
            } else {
                p[0] = pixel_or_clear(s, sx0, sy0);
                p[1] = pixel_or_clear(s, sx1, sy0);
                p[2] = pixel_or_clear(s, sx0, sy1);
                p[3] = pixel_or_clear(s, sx1, sy1);
            }
            const uint32_t fx = static_cast<uint32_t>(tx.f), gx = 256 - fx;
            if ((p[0] & p[1] & p[2] & p[3]) >> 24 == 0xFF) {
                // All opaque: the alpha weights cancel, and the four-tap sum
                // splits into a row pass and a column pass (the same integer
                // result as below, without the divisions).
                auto mix = [&](int shift) {
                    const uint32_t top = ((p[0] >> shift) & 0xFFu) * gx + ((p[1] >> shift) & 0xFFu) * fx;
                    const uint32_t bottom = ((p[2] >> shift) & 0xFFu) * gx + ((p[3] >> shift) & 0xFFu) * fx;
                    return ((top * gy + bottom * fy + 32768) >> 16) << shift;
                };
                drow[i] = 0xFF000000u | mix(16) | mix(8) | mix(0);
                continue;
            }
            const uint32_t w[4] = {gx * gy, fx * gy, gx * fy, fx * fy};
            // Alpha-weighted, so transparent neighbours lend no colour.
            uint64_t A = 0, R = 0, G = 0, B = 0;
            for (int t = 0; t < 4; ++t) {
                const uint64_t aw = static_cast<uint64_t>(p[t] >> 24) * w[t];
                A += aw;
                R += ((p[t] >> 16) & 0xFFu) * aw;
                G += ((p[t] >> 8) & 0xFFu) * aw;
                B += (p[t] & 0xFFu) * aw;
            }
            const uint32_t a = static_cast<uint32_t>((A + 32768) >> 16);
            if (a == 0) continue;
            const uint32_t out = (a << 24) | static_cast<uint32_t>((R + A / 2) / A) << 16 |
                                 static_cast<uint32_t>((G + A / 2) / A) << 8 |
                                 static_cast<uint32_t>((B + A / 2) / A);
            drow[i] = blend_pixel(drow[i], out);
        }
    }
}

}  // namespace

void raster_put(Image& d, const Image& src, const PutRect& r) {
    Spans k;
    k.mirror_x = (r.dx1 > r.dx2) != (r.sx1 > r.sx2);
    k.mirror_y = (r.dy1 > r.dy2) != (r.sy1 > r.sy2);
    k.dl = std::min(r.dx1, r.dx2);
    k.dt = std::min(r.dy1, r.dy2);
    k.dw = int64_t{std::max(r.dx1, r.dx2)} - k.dl + 1;
    k.dh = int64_t{std::max(r.dy1, r.dy2)} - k.dt + 1;
    k.sl = std::min(r.sx1, r.sx2);
    k.st = std::min(r.sy1, r.sy2);
    k.sw = int64_t{std::max(r.sx1, r.sx2)} - k.sl + 1;
    k.sh = int64_t{std::max(r.sy1, r.sy2)} - k.st + 1;
    k.cx0 = std::max(k.dl, 0);
    k.cy0 = std::max(k.dt, 0);
    k.cx1 = static_cast<int>(std::min<int64_t>(k.dl + k.dw - 1, d.width - 1));
    k.cy1 = static_cast<int>(std::min<int64_t>(k.dt + k.dh - 1, d.height - 1));
    if (k.cx0 > k.cx1 || k.cy0 > k.cy1) return;

    // A put of an image into itself reads the picture as it was before.
    Image copy;
    const Image* s = &src;
    if (&src == &d) {
        copy.width = src.width;
        copy.height = src.height;
        copy.pixels = src.pixels;
        s = &copy;
    }
    if (k.dw == k.sw && k.dh == k.sh) {
        put_same_size(d, *s, k);
    } else if (r.smooth) {
        put_bilinear(d, *s, k);
    } else {
        put_nearest(d, *s, k);
    }
}

namespace {

// Routes a put: software work is drawn at once, hardware work is queued.
void route_put(const ImagePtr& s, int32_t src, int32_t dst, const PutRect& r) {
    ImagePtr d;
    if (!route_destination(s, src, dst, d)) return;
    if (s->hardware) {
        queue_put(s, d, r);
    } else {
        raster_put(*d, *s, r);
    }
}

}  // namespace

void put_image(double dx1, double dy1, double dx2, double dy2, int32_t src, int32_t dst,
               double sx1, double sy1, double sx2, double sy2, bool smooth) {
    PageGuard guard;
    ImagePtr s = image_or_report(src);
    if (!s) return;
    PutRect r{};
    if (!pixel_position(dx1, r.dx1) || !pixel_position(dy1, r.dy1) || !pixel_position(dx2, r.dx2) ||
        !pixel_position(dy2, r.dy2) || !pixel_position(sx1, r.sx1) || !pixel_position(sy1, r.sy1) ||
        !pixel_position(sx2, r.sx2) || !pixel_position(sy2, r.sy2))
        return;
    r.smooth = smooth;
    route_put(s, src, dst, r);
}

void put_image_at(double dx, double dy, int32_t src) {
    PageGuard guard;
    ImagePtr s = image_or_report(src);
    if (!s) return;
    PutRect r{};
    if (!pixel_position(dx, r.dx1) || !pixel_position(dy, r.dy1)) return;
    r.dx2 = r.dx1 + s->width - 1;
    r.dy2 = r.dy1 + s->height - 1;
    r.sx1 = 0;
    r.sy1 = 0;
    r.sx2 = s->width - 1;
    r.sy2 = s->height - 1;
    r.smooth = false;
    route_put(s, src, NO_IMAGE, r);
}
