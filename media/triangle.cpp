// map_triangle: a two-dimensional affine textured triangle.
//
// Which pixels a triangle covers. Vertices are pixel positions: the vertex
// (x, y) stands for the centre of pixel (x, y), like the corners of put_image.
// A destination pixel is covered when its position lies inside the
// triangle. A position exactly on an edge is covered when that edge is
// horizontal or vertical (such edges include their pixels, as box corners
// do), and on a slanted edge only when the triangle lies to the right of
// the edge. So the two triangles (L,T),(L,B),(R,B) and (L,T),(R,T),(R,B)
// of a cell cover exactly the columns L..R and rows T..B, each pixel once,
// and two triangles that share a slanted edge never both draw its pixels.
// Degenerate triangles cover nothing.
//
// Each covered pixel takes the source pixel nearest to its affine image
// (halves toward larger coordinates), without smoothing; source pixels
// outside the source image are transparent; the result is blended
// source-over and clipped to the destination.
#include <algorithm>
#include <cmath>
#include <utility>

#include "media/error_report.h"
#include "media/images.h"
#include "media/raster.h"

namespace {

struct Edge {
    double ax, ay, bx, by;
    bool include_on_edge;
    // Positive inside, for a triangle wound clockwise on the screen (y down).
    double value(double x, double y) const { return (bx - ax) * (y - ay) - (by - ay) * (x - ax); }
    bool covers(double x, double y) const {
        const double e = value(x, y);
        return e > 0 || (e == 0 && include_on_edge);
    }
};

Edge make_edge(double ax, double ay, double bx, double by) {
    Edge e{ax, ay, bx, by, false};
    const double a = -(by - ay);  // how the edge value grows with x
    const bool axis_aligned = (by == ay) || (bx == ax);
    e.include_on_edge = axis_aligned || a > 0;
    return e;
}

constexpr double FIXED_ONE = 4294967296.0;  // 2^32

int64_t to_fixed(double v, double limit) {
    if (!(v > -limit)) v = -limit;
    if (!(v < limit)) v = limit;
    return std::llround(v * FIXED_ONE);
}

}  // namespace

void raster_triangle(Image& d, const Image& s, const TriangleMap& t0) {
    TriangleMap t = t0;
    const double area = (t.dx[1] - t.dx[0]) * (t.dy[2] - t.dy[0]) - (t.dy[1] - t.dy[0]) * (t.dx[2] - t.dx[0]);
    if (area == 0 || !std::isfinite(area)) return;
    if (area < 0) {
        std::swap(t.dx[1], t.dx[2]);
        std::swap(t.dy[1], t.dy[2]);
        std::swap(t.sx[1], t.sx[2]);
        std::swap(t.sy[1], t.sy[2]);
    }
    const Edge edges[3] = {make_edge(t.dx[0], t.dy[0], t.dx[1], t.dy[1]),
                           make_edge(t.dx[1], t.dy[1], t.dx[2], t.dy[2]),
                           make_edge(t.dx[2], t.dy[2], t.dx[0], t.dy[0])};

    // The affine map from destination to source positions.
    const double e1x = t.dx[1] - t.dx[0], e1y = t.dy[1] - t.dy[0];
    const double e2x = t.dx[2] - t.dx[0], e2y = t.dy[2] - t.dy[0];
    const double det = e1x * e2y - e1y * e2x;
    const double du1 = t.sx[1] - t.sx[0], du2 = t.sx[2] - t.sx[0];
    const double dv1 = t.sy[1] - t.sy[0], dv2 = t.sy[2] - t.sy[0];
    const double dudx = (du1 * e2y - du2 * e1y) / det, dudy = (du2 * e1x - du1 * e2x) / det;
    const double dvdx = (dv1 * e2y - dv2 * e1y) / det, dvdy = (dv2 * e1x - dv1 * e2x) / det;

    const double min_x = std::min({t.dx[0], t.dx[1], t.dx[2]}), max_x = std::max({t.dx[0], t.dx[1], t.dx[2]});
    const double min_y = std::min({t.dy[0], t.dy[1], t.dy[2]}), max_y = std::max({t.dy[0], t.dy[1], t.dy[2]});
    const int y0 = static_cast<int>(std::max(0.0, std::ceil(min_y)));
    const int y1 = static_cast<int>(std::min<double>(d.height - 1, std::floor(max_y)));
    const int bx0 = static_cast<int>(std::max(0.0, std::ceil(min_x)));
    const int bx1 = static_cast<int>(std::min<double>(d.width - 1, std::floor(max_x)));
    if (bx0 > bx1) return;
    // When the source triangle lies inside the source image, so does every
    // sample: the per-pixel bounds test can go.
    const double smin_x = std::min({t.sx[0], t.sx[1], t.sx[2]}), smax_x = std::max({t.sx[0], t.sx[1], t.sx[2]});
    const double smin_y = std::min({t.sy[0], t.sy[1], t.sy[2]}), smax_y = std::max({t.sy[0], t.sy[1], t.sy[2]});
    const bool inside_source = smin_x > -0.49 && smin_y > -0.49 && smax_x < s.width - 0.51 && smax_y < s.height - 0.51;

    for (int y = y0; y <= y1; ++y) {
        int lo = bx0, hi = bx1;
        bool empty = false;
        for (const Edge& e : edges) {
            const double a = -(e.by - e.ay);
            if (a == 0) {
                if (!e.covers(lo, y)) empty = true;
                continue;
            }
            // Where the edge crosses this row; then settle the exact pixel
            // with the edge test itself, which is monotonic along the row.
            const double cross = e.ax + (e.bx - e.ax) * (y - e.ay) / (e.by - e.ay);
            if (a > 0) {
                double start = std::floor(cross) - 1;
                int x = start < lo ? lo : static_cast<int>(std::min<double>(start, hi + 1));
                while (x <= hi && !e.covers(x, y)) ++x;
                lo = x;
            } else {
                double end = std::floor(cross) + 2;
                int x = end > hi ? hi : static_cast<int>(std::max<double>(end, lo - 1));
                while (x >= lo && !e.covers(x, y)) --x;
                hi = x;
            }
            if (lo > hi) {
                empty = true;
                break;
            }
        }
        if (empty || lo > hi) continue;

        // Source position in 32.32 fixed point, stepped along the row.
        const double u = t.sx[0] + dudx * (lo - t.dx[0]) + dudy * (y - t.dy[0]);
        const double v = t.sy[0] + dvdx * (lo - t.dx[0]) + dvdy * (y - t.dy[0]);
        // Far outside any source the exact value no longer matters; the
        // limits keep the fixed-point sums inside 64 bits.
        int64_t U = to_fixed(u, 1 << 29) + (int64_t{1} << 31);
        int64_t V = to_fixed(v, 1 << 29) + (int64_t{1} << 31);
        const int64_t dU = to_fixed(dudx, 1 << 14), dV = to_fixed(dvdx, 1 << 14);
        uint32_t* drow = d.row(y);
        if (inside_source) {
            const uint32_t* sp = s.pixels.data();
            const int64_t sw = s.width;
            for (int x = lo; x <= hi; ++x, U += dU, V += dV) {
                const uint32_t p = sp[(V >> 32) * sw + (U >> 32)];
                const uint32_t pa = p >> 24;
                if (pa == 255) {
                    drow[x] = p;
                } else if (pa != 0) {
                    drow[x] = blend_pixel(drow[x], p);
                }
            }
            continue;
        }
        for (int x = lo; x <= hi; ++x, U += dU, V += dV) {
            const int64_t sx = U >> 32, sy = V >> 32;
            if (sx < 0 || sy < 0 || sx >= s.width || sy >= s.height) continue;
            const uint32_t p = s.row(static_cast<int>(sy))[sx];
            const uint32_t pa = p >> 24;
            if (pa == 255) {
                drow[x] = p;
            } else if (pa != 0) {
                drow[x] = blend_pixel(drow[x], p);
            }
        }
    }
}

void map_triangle(double sx1, double sy1, double sx2, double sy2, double sx3, double sy3, int32_t src,
                  double dx1, double dy1, double dx2, double dy2, double dx3, double dy3, int32_t dst) {
    PageGuard guard;
    ImagePtr s = image_or_report(src);
    if (!s) return;
    ImagePtr d;
    if (!route_destination(s, src, dst, d)) return;
    const double all[12] = {sx1, sy1, sx2, sy2, sx3, sy3, dx1, dy1, dx2, dy2, dx3, dy3};
    for (double v : all)
        if (!finite_position(v)) return;
    const TriangleMap t{{sx1, sx2, sx3}, {sy1, sy2, sy3}, {dx1, dx2, dx3}, {dy1, dy2, dy3}};
    if (s->hardware) {
        queue_triangle(s, d, t);
    } else {
        raster_triangle(*d, *s, t);
    }
}
