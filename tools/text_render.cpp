// Text drawn into sprite sheets with FreeType from the DejaVu font.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "canvas.h"

namespace {
// Decodes UTF-8 without validation: the lead byte sets the sequence length and its payload bits,
// and each continuation byte adds its low six bits. For example, C3 A9 gives 0x03, then (0x03 <<
// 6) | 0x29 = 0xE9. A sequence cut short at the end of the string keeps only the bytes that are
// present.
std::vector<unsigned> decode_utf8(const std::string& text) {
  std::vector<unsigned> out;
  for (size_t i = 0; i < text.size();) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    unsigned cp = b;
    size_t n = 1;
    if (b >= 0xF0) { cp = b & 0x07; n = 4; }
    else if (b >= 0xE0) { cp = b & 0x0F; n = 3; }
    else if (b >= 0xC0) { cp = b & 0x1F; n = 2; }
    for (size_t k = 1; k < n && i + k < text.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out.push_back(cp);
    i += n;
  }
  return out;
}

// One library and one face are shared by every text call, so set_text_font must run before any
// measuring or drawing.
FT_Library g_library = nullptr;
FT_Face g_face = nullptr;

// Resizes the single shared face on every call, so the returned face matches `size` only until the
// next call.
FT_Face face_at(int size) {
  if (!g_face) {
    std::fprintf(stderr, "content_builder: no text font set\n");
    std::exit(1);
  }
  FT_Set_Pixel_Sizes(g_face, 0, FT_UInt(size));
  return g_face;
}

}  // namespace

// Starts FreeType on first use only, and frees the previous face before opening the new one.
void set_text_font(const std::string& file) {
  if (!g_library && FT_Init_FreeType(&g_library) != 0) {
    std::fprintf(stderr, "content_builder: FreeType did not start\n");
    std::exit(1);
  }
  if (g_face) FT_Done_Face(g_face);
  if (FT_New_Face(g_library, file.c_str(), 0, &g_face) != 0) {
    std::fprintf(stderr, "content_builder: cannot open font %s\n", file.c_str());
    std::exit(1);
  }
}

// Advances are in 26.6 fixed point, hence the division by 64. Glyphs that fail to load add no
// width, and no kerning is applied.
int text_width(const std::string& text, int size) {
  FT_Face face = face_at(size);
  float w = 0;
  for (unsigned ch : decode_utf8(text)) {
    if (FT_Load_Char(face, ch, FT_LOAD_DEFAULT) != 0) continue;
    w += float(face->glyph->advance.x) / 64.0f;
  }
  return int(std::lround(w));
}

namespace {
// The text's coverage, rendered once, with a margin for outlines.
struct Mask {
  int x0 = 0, y0 = 0, w = 0, h = 0;
  std::vector<float> v;
  float at(int x, int y) const {
    if (x < 0 || y < 0 || x >= w || y >= h) return 0;
    return v[size_t(y) * size_t(w) + size_t(x)];
  }
};

// The box reaches size/4 left of the pen and `size` above the baseline, with 1.5·size of height.
// For size 32, margin 2, x 10 and baseline 40, this gives x0 = 0, y0 = 6, w = width + 20 and h =
// 52.
Mask render_mask(const std::string& text, float x, float baseline, int size, int margin) {
  Mask m;
  int width = text_width(text, size);
  m.x0 = int(std::floor(x)) - margin - size / 4;
  m.y0 = int(std::floor(baseline)) - size - margin;
  m.w = width + 2 * margin + size / 2;
  m.h = size * 3 / 2 + 2 * margin;
  m.v.assign(size_t(m.w) * size_t(m.h), 0.0f);
  FT_Face face = face_at(size);
  float pen = x;
  for (unsigned ch : decode_utf8(text)) {
    if (FT_Load_Char(face, ch, FT_LOAD_RENDER) != 0) continue;
    FT_GlyphSlot g = face->glyph;
    int ox = int(std::lround(pen)) + g->bitmap_left - m.x0;
    int oy = int(std::lround(baseline)) - g->bitmap_top - m.y0;
    for (unsigned row = 0; row < g->bitmap.rows; ++row)
      for (unsigned col = 0; col < g->bitmap.width; ++col) {
        int mx = ox + int(col), my = oy + int(row);
        if (mx < 0 || my < 0 || mx >= m.w || my >= m.h) continue;
        // The pitch is the byte stride of one row. Taking the max keeps overlapping glyphs at
        // coverage 1 or below.
        float cov = g->bitmap.buffer[row * unsigned(g->bitmap.pitch) + col] / 255.0f;
        float& d = m.v[size_t(my) * size_t(m.w) + size_t(mx)];
        d = std::max(d, cov);
      }
    pen += float(g->advance.x) / 64.0f;
  }
  return m;
}

// Grows the coverage to radius r. Each pixel takes the largest neighbour within r + 0.5, and the
// weight falls off over the last pixel so the edge stays antialiased. The row loop stops once a
// full value is found.
Mask dilate(const Mask& m, float r) {
  Mask o = m;
  int ir = int(std::ceil(r));
  for (int y = 0; y < m.h; ++y)
    for (int x = 0; x < m.w; ++x) {
      float best = 0;
      for (int j = -ir; j <= ir && best < 1; ++j)
        for (int i = -ir; i <= ir; ++i) {
          float d = std::hypot(float(i), float(j));
          if (d > r + 0.5f) continue;
          float w = std::min(1.0f, r + 0.5f - d);
          best = std::max(best, m.at(x + i, y + j) * w);
        }
      o.v[size_t(y) * size_t(m.w) + size_t(x)] = best;
    }
  return o;
}

void stamp(Canvas& c, const Mask& m, Rgba col, int dx, int dy) {
  for (int y = 0; y < m.h; ++y)
    for (int x = 0; x < m.w; ++x) {
      float cov = m.v[size_t(y) * size_t(m.w) + size_t(x)];
      if (cov > 0) c.blend(m.x0 + x + dx, m.y0 + y + dy, col, cov);
    }
}
}  // namespace

// The margin leaves room for the dilation. The shadow uses the dilated mask, so it follows the
// outline's shape. It is stamped first, then the outline, then the fill on top.
void text_at(Canvas& c, const std::string& text, float x, float baseline, const TextStyle& s) {
  int margin = int(std::ceil(s.outline_width)) + 2;
  Mask m = render_mask(text, x, baseline, s.size, margin);
  Mask outer = s.outline_width > 0 ? dilate(m, s.outline_width) : m;
  if (s.shadow.a > 0)
    stamp(c, outer, s.shadow, int(std::lround(s.shadow_dx)), int(std::lround(s.shadow_dy)));
  if (s.outline_width > 0) stamp(c, outer, s.outline, 0, 0);
  stamp(c, m, s.fill, 0, 0);
}

void text_centred(Canvas& c, const std::string& text, float cx, float baseline,
                  const TextStyle& s) {
  text_at(c, text, cx - float(text_width(text, s.size)) / 2, baseline, s);
}
