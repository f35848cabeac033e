// A small anti-aliased raster for drawing sprite sheets in code. Shapes are
// signed-distance functions, so every fill gets a clean edge and an outline
// of any width for free.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct Rgba {
  float r = 0, g = 0, b = 0, a = 0;
};

Rgba rgb(int r, int g, int b, float a = 1.0f);
Rgba hex(uint32_t rrggbb, float a = 1.0f);
Rgba mix(Rgba x, Rgba y, float t);
Rgba shade(Rgba c, float k);  // k > 1 lighter, k < 1 darker

struct Canvas {
  int w = 0, h = 0;
  std::vector<Rgba> px;
  Canvas() = default;
  Canvas(int width, int height);
  // Source-over with straight alpha, weighted by coverage.
  void blend(int x, int y, Rgba c, float coverage);
  Rgba at(int x, int y) const { return px[size_t(y) * size_t(w) + size_t(x)]; }
  // Pastes another canvas with its top-left at (x, y).
  void paste(const Canvas& src, int x, int y);
  std::vector<uint8_t> bytes() const;
};

// Colour at a point: lets fills be gradients.
using Paint = std::function<Rgba(float x, float y)>;
Paint solid(Rgba c);
Paint vgrad(float y0, Rgba top, float y1, Rgba bottom);

// Signed distance: negative inside.
using Sdf = std::function<float(float x, float y)>;

struct Style {
  Paint fill;
  Rgba line{0, 0, 0, 0};
  float line_width = 0;
};
Style styled(Rgba fill, Rgba line = rgb(40, 30, 45), float width = 3.5f);
Style plain(Rgba fill);

void fill_sdf(Canvas& c, float x0, float y0, float x1, float y1, const Sdf& f, const Style& s);

// Shapes; rotation in degrees about the shape's own centre.
void ellipse(Canvas& c, float cx, float cy, float rx, float ry, const Style& s, float rot = 0);
void rbox(Canvas& c, float cx, float cy, float hw, float hh, float radius, const Style& s,
          float rot = 0);
void capsule(Canvas& c, float x1, float y1, float x2, float y2, float r, const Style& s);
void polygon(Canvas& c, const std::vector<float>& xy, const Style& s);
// A ring segment: centre, radius, thickness, from/to angle in degrees
// (0 = right, 90 = down).
void arc(Canvas& c, float cx, float cy, float radius, float thick, float a0, float a1,
         const Style& s);
void star(Canvas& c, float cx, float cy, float r_out, float r_in, int points, float rot,
          const Style& s);

// Text with FreeType. A font file must be set once before drawing text.
void set_text_font(const std::string& file);
struct TextStyle {
  int size = 32;
  Rgba fill = rgb(255, 255, 255);
  Rgba outline = rgb(40, 30, 45);
  float outline_width = 0;
  Rgba shadow{0, 0, 0, 0};
  float shadow_dx = 0, shadow_dy = 0;
};
// Width in pixels of a text at a size.
int text_width(const std::string& text, int size);
// Draws text centred on cx with its baseline at y.
void text_centred(Canvas& c, const std::string& text, float cx, float baseline, const TextStyle& s);
void text_at(Canvas& c, const std::string& text, float x, float baseline, const TextStyle& s);

bool write_png(const Canvas& c, const std::string& file);
