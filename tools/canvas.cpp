/*
 * Rasterises anti-aliased shapes into a float RGBA canvas and saves it as PNG. Each shape builds a
 * signed-distance lambda in pixel coordinates and passes it, with a bounding box, to fill_sdf.
 * fill_sdf samples that lambda at each pixel centre in the box, turns distance into coverage, and
 * blends the outline colour and then the fill paint through Canvas::blend. Colours stay as
 * unclamped floats with straight alpha until bytes() clamps and rounds them to 8 bits for lodepng.
 */
#include "canvas.h"

#include <algorithm>
#include <cmath>

#include <lodepng.h>

namespace {
constexpr float kPi = 3.14159265358979f;

float clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

struct Rot {
  float cs, sn;
  explicit Rot(float deg) : cs(std::cos(deg * kPi / 180)), sn(std::sin(deg * kPi / 180)) {}
  // Into the shape's frame (inverse rotation).
  void apply(float& x, float& y) const {
    // This is the inverse rotation, so a shape sampled through it appears turned by +deg, which is
    // clockwise on screen because y grows downward.
    float nx = x * cs + y * sn;
    float ny = -x * sn + y * cs;
    x = nx;
    y = ny;
  }
};
}  // namespace

Rgba rgb(int r, int g, int b, float a) { return {r / 255.0f, g / 255.0f, b / 255.0f, a}; }
Rgba hex(uint32_t v, float a) { return rgb(int(v >> 16 & 255), int(v >> 8 & 255), int(v & 255), a); }
Rgba mix(Rgba x, Rgba y, float t) {
  return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}
Rgba shade(Rgba c, float k) {
  // At k of 1 or more the colour moves toward white by k - 1, capped at white, so 1.15 moves it
  // 15% of the way. Below 1 the channels are scaled and alpha is kept, so 0.85 darkens by 15%.
  if (k >= 1) return mix(c, Rgba{1, 1, 1, c.a}, std::min(1.0f, k - 1));
  return {c.r * k, c.g * k, c.b * k, c.a};
}

Canvas::Canvas(int width, int height) : w(width), h(height), px(size_t(width) * size_t(height)) {}

void Canvas::blend(int x, int y, Rgba c, float coverage) {
  if (x < 0 || y < 0 || x >= w || y >= h) return;
  float sa = c.a * coverage;
  if (sa <= 0) return;
  Rgba& d = px[size_t(y) * size_t(w) + size_t(x)];
  // Source-over: with sa = 0.5 over an opaque pixel, oa = 0.5 + 1 * 0.5 = 1, and each channel ends
  // halfway between the old colour and c.
  float oa = sa + d.a * (1 - sa);
  if (oa <= 0) return;
  d.r = (c.r * sa + d.r * d.a * (1 - sa)) / oa;
  d.g = (c.g * sa + d.g * d.a * (1 - sa)) / oa;
  d.b = (c.b * sa + d.b * d.a * (1 - sa)) / oa;
  d.a = oa;
}

void Canvas::paste(const Canvas& src, int x, int y) {
  // Transparent source pixels leave the destination unchanged, and blend drops whatever falls
  // outside this canvas.
  for (int j = 0; j < src.h; ++j)
    for (int i = 0; i < src.w; ++i) blend(x + i, y + j, src.at(i, j), 1.0f);
}

std::vector<uint8_t> Canvas::bytes() const {
  std::vector<uint8_t> out(px.size() * 4);
  for (size_t i = 0; i < px.size(); ++i) {
    out[i * 4 + 0] = uint8_t(std::lround(clamp01(px[i].r) * 255));
    out[i * 4 + 1] = uint8_t(std::lround(clamp01(px[i].g) * 255));
    out[i * 4 + 2] = uint8_t(std::lround(clamp01(px[i].b) * 255));
    out[i * 4 + 3] = uint8_t(std::lround(clamp01(px[i].a) * 255));
  }
  return out;
}

Paint solid(Rgba c) {
  return [c](float, float) { return c; };
}
Paint vgrad(float y0, Rgba top, float y1, Rgba bottom) {
  return [=](float, float y) { return mix(top, bottom, clamp01((y - y0) / (y1 - y0))); };
}

Style styled(Rgba fill, Rgba line, float width) { return Style{solid(fill), line, width}; }
Style plain(Rgba fill) { return Style{solid(fill), Rgba{}, 0}; }

void fill_sdf(Canvas& c, float x0, float y0, float x1, float y1, const Sdf& f, const Style& s) {
  // The box grows by the outline width, which lies outside the shape, plus two pixels for the
  // anti-aliased fringe, then is clipped to the canvas.
  float pad = s.line_width + 2;
  int ix0 = std::max(0, int(std::floor(x0 - pad)));
  int iy0 = std::max(0, int(std::floor(y0 - pad)));
  int ix1 = std::min(c.w - 1, int(std::ceil(x1 + pad)));
  int iy1 = std::min(c.h - 1, int(std::ceil(y1 + pad)));
  for (int y = iy0; y <= iy1; ++y) {
    for (int x = ix0; x <= ix1; ++x) {
      float px = x + 0.5f, py = y + 0.5f;
      float d = f(px, py);
      if (s.line_width > 0 && s.line.a > 0) {
        // Coverage falls linearly over one pixel: d = -0.5 gives 1, d = 0 gives 0.5, d = 0.5 gives
        // 0. The outline is the shape grown by line_width, and the fill is blended over it
        // afterwards, so only the band outside the shape keeps the line colour.
        float cov = clamp01(0.5f - (d - s.line_width));
        if (cov > 0) c.blend(x, y, s.line, cov);
      }
      if (s.fill) {
        float cov = clamp01(0.5f - d);
        if (cov > 0) c.blend(x, y, s.fill(px, py), cov);
      }
    }
  }
}

void ellipse(Canvas& c, float cx, float cy, float rx, float ry, const Style& s, float rot) {
  Rot r(rot);
  float ext = std::max(rx, ry);
  fill_sdf(c, cx - ext, cy - ext, cx + ext, cy + ext,
           [=](float x, float y) {
             x -= cx;
             y -= cy;
             r.apply(x, y);
             // The implicit value k0 * (k0 - 1) divided by the gradient length k1 approximates
             // distance; it is zero on the boundary and less exact far from it.
             float k0 = std::hypot(x / rx, y / ry);
             float k1 = std::hypot(x / (rx * rx), y / (ry * ry));
             // At the centre the gradient vanishes, so the smaller radius is returned instead of
             // dividing by zero.
             if (k1 < 1e-6f) return -std::min(rx, ry);
             return k0 * (k0 - 1) / k1;
           },
           s);
}

void rbox(Canvas& c, float cx, float cy, float hw, float hh, float radius, const Style& s,
          float rot) {
  Rot r(rot);
  float ext = std::hypot(hw, hh);
  fill_sdf(c, cx - ext, cy - ext, cx + ext, cy + ext,
           [=](float x, float y) {
             x -= cx;
             y -= cy;
             r.apply(x, y);
             // The distance is measured to the box shrunk by radius, then radius is subtracted to
             // round the corners; radius 0 gives a sharp box.
             float qx = std::fabs(x) - hw + radius, qy = std::fabs(y) - hh + radius;
             float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
             return outside + std::min(std::max(qx, qy), 0.0f) - radius;
           },
           s);
}

static float segment_distance(float px, float py, float ax, float ay, float bx, float by) {
  float dx = bx - ax, dy = by - ay;
  float len2 = dx * dx + dy * dy;
  // t is the point's projection onto the segment, clamped to its ends; a zero-length segment
  // measures from a.
  float t = len2 > 0 ? clamp01(((px - ax) * dx + (py - ay) * dy) / len2) : 0;
  return std::hypot(px - ax - dx * t, py - ay - dy * t);
}

void capsule(Canvas& c, float x1, float y1, float x2, float y2, float rad, const Style& s) {
  fill_sdf(c, std::min(x1, x2) - rad, std::min(y1, y2) - rad, std::max(x1, x2) + rad,
           std::max(y1, y2) + rad,
           [=](float x, float y) { return segment_distance(x, y, x1, y1, x2, y2) - rad; }, s);
}

void polygon(Canvas& c, const std::vector<float>& xy, const Style& s) {
  size_t n = xy.size() / 2;
  if (n < 3) return;
  float x0 = xy[0], x1 = xy[0], y0 = xy[1], y1 = xy[1];
  for (size_t i = 0; i < n; ++i) {
    x0 = std::min(x0, xy[2 * i]);
    x1 = std::max(x1, xy[2 * i]);
    y0 = std::min(y0, xy[2 * i + 1]);
    y1 = std::max(y1, xy[2 * i + 1]);
  }
  fill_sdf(c, x0, y0, x1, y1,
           [&xy, n](float x, float y) {
             float d = 1e9f;
             bool inside = false;
             // j trails i by one vertex, starting at the last, so the closing edge back to the
             // first point is included.
             for (size_t i = 0, j = n - 1; i < n; j = i++) {
               float ax = xy[2 * j], ay = xy[2 * j + 1], bx = xy[2 * i], by = xy[2 * i + 1];
               d = std::min(d, segment_distance(x, y, ax, ay, bx, by));
               // Even-odd rule: each edge crossed by a ray toward +x flips inside. The first test
               // ensures ay != by, so the division is defined.
               if ((by > y) != (ay > y) && x < (ax - bx) * (y - by) / (ay - by) + bx) inside = !inside;
             }
             return inside ? -d : d;
           },
           s);
}

void arc(Canvas& c, float cx, float cy, float radius, float thick, float a0, float a1,
         const Style& s) {
  float ra0 = a0 * kPi / 180, ra1 = a1 * kPi / 180;
  float ext = radius + thick;
  fill_sdf(c, cx - ext, cy - ext, cx + ext, cy + ext,
           [=](float x, float y) {
             x -= cx;
             y -= cy;
             float ang = std::atan2(y, x);
             // Bring the angle into [ra0, ra0 + 2pi).
             while (ang < ra0) ang += 2 * kPi;
             while (ang >= ra0 + 2 * kPi) ang -= 2 * kPi;
             // Angles grow clockwise on screen. With a0 = 180 and a1 = 360, a point straight above
             // the centre has atan2 = -pi/2, which is raised to 3pi/2 and lies in the sweep.
             // Outside the sweep, the distance to the nearer end point gives round caps.
             if (ang <= ra1) return std::fabs(std::hypot(x, y) - radius) - thick / 2;
             float e0 = std::hypot(x - radius * std::cos(ra0), y - radius * std::sin(ra0));
             float e1 = std::hypot(x - radius * std::cos(ra1), y - radius * std::sin(ra1));
             return std::min(e0, e1) - thick / 2;
           },
           s);
}

void star(Canvas& c, float cx, float cy, float r_out, float r_in, int points, float rot,
          const Style& s) {
  std::vector<float> xy;
  for (int i = 0; i < points * 2; ++i) {
    // Vertices alternate between outer and inner radius every 180/points degrees, starting at rot
    // - 90 so the first tip points up when rot = 0; 4 points give 8 vertices 45 degrees apart.
    float ang = (rot - 90 + 180.0f * i / points) * kPi / 180;
    float r = (i % 2 == 0) ? r_out : r_in;
    xy.push_back(cx + r * std::cos(ang));
    xy.push_back(cy + r * std::sin(ang));
  }
  polygon(c, xy, s);
}

bool write_png(const Canvas& c, const std::string& file) {
  std::vector<uint8_t> data = c.bytes();
  return lodepng::encode(file, data, unsigned(c.w), unsigned(c.h)) == 0;
}
