// Pixel arithmetic shared by the drawing files: integer source-over blending
// in straight (not premultiplied) alpha, and the two rasterisers that the
// queued hardware work replays. Every result is exact integer arithmetic, so
// the same call gives the same pixels everywhere.
#pragma once

#include <cstdint>

#include "media/image_store.h"

// round(x / 255) for 0 <= x <= 65535, without a division.
inline uint32_t div255(uint32_t x) {
    x += 128;
    return (x + (x >> 8)) >> 8;
}

// Source-over: out_a = sa + da (255 - sa) / 255 and each channel the
// alpha-weighted mean sc sa + dc da (255 - sa), divided by out_a, all rounded
// to the nearest integer. An opaque source replaces, a transparent one leaves
// the destination, and an opaque destination stays opaque.
[[gnu::always_inline]] inline uint32_t blend_pixel(uint32_t d, uint32_t s) {
    const uint32_t sa = s >> 24;
    if (sa == 255) return s;
    if (sa == 0) return d;
    const uint32_t da = d >> 24;
    if (da == 0) return s;
    const uint32_t ia = 255 - sa;
    if (da == 255) {
        // Red and blue side by side in 16-bit lanes; no lane exceeds 65535.
        uint32_t rb = (s & 0x00FF00FFu) * sa + (d & 0x00FF00FFu) * ia;
        uint32_t g = ((s >> 8) & 0xFFu) * sa + ((d >> 8) & 0xFFu) * ia;
        rb += 0x00800080u;
        rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
        return 0xFF000000u | rb | (div255(g) << 8);
    }
    const uint32_t den = sa * 255 + da * ia;  // 255 x the exact result alpha
    const uint32_t ws = sa * 255, wd = da * ia;
    auto channel = [&](int shift) {
        uint32_t num = ((s >> shift) & 0xFFu) * ws + ((d >> shift) & 0xFFu) * wd;
        return ((num + den / 2) / den) << shift;
    };
    return (div255(den) << 24) | channel(16) | channel(8) | channel(0);
}

// Blends a colour over n pixels.
inline void blend_span(uint32_t* d, int n, uint32_t colour) {
    const uint32_t a = colour >> 24;
    if (a == 0) return;
    if (a == 255) {
        for (int i = 0; i < n; ++i) d[i] = colour;
        return;
    }
    for (int i = 0; i < n; ++i) d[i] = blend_pixel(d[i], colour);
}

// Blends n source pixels over n destination pixels, left to right, or with
// the source read right to left from s_last.
void blend_row(uint32_t* d, const uint32_t* s, int n);
void blend_row_reversed(uint32_t* d, const uint32_t* s_last, int n);

// A put in whole pixels: destination and source corners, both included;
// a reversed pair of corners mirrors along that axis.
struct PutRect {
    int dx1, dy1, dx2, dy2;
    int sx1, sy1, sx2, sy2;
    bool smooth;
};
void raster_put(Image& dst, const Image& src, const PutRect& r);

// A mapped triangle: destination and source vertices as pixel positions.
struct TriangleMap {
    double sx[3], sy[3];
    double dx[3], dy[3];
};
void raster_triangle(Image& dst, const Image& src, const TriangleMap& t);

// Hardware work, carried out by display_frame in call order. A null
// destination is hardware layer 0.
void queue_put(ImagePtr src, ImagePtr dst, const PutRect& r);
void queue_triangle(ImagePtr src, ImagePtr dst, const TriangleMap& t);
