/*
 * Draws every picture of the game onto Canvas objects. A table of sheet specs pairs each
 * image-table entry with a stored file name, a cell size, a cell count and a draw function.
 * draw_sheet makes a canvas as wide as all the cells and one cell high, then hands it to that
 * function. Most draw functions loop over the cells and draw frame i centred at i * cell_w +
 * cell_w / 2. Shared helpers paint gradients, hills, clouds, note glyphs and outlined text, and
 * all randomness comes from the seeded Lcg, so every build repeats the same pictures. Several draw
 * functions index small static arrays by cell, so they depend on the cell counts given in the
 * table.
 */
#include "sprite_sheets.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "characters.h"

namespace {
constexpr float kPi = 3.14159265f;
// Outline colour used throughout the sheets, including every big_text outline.
const Rgba kInk = rgb(40, 30, 45);

// A small fixed random sequence so every build draws the same pictures.
struct Lcg {
  // Generator state. The unsigned update wraps modulo 2^32, and the sequence depends on that wrap.
  uint32_t s;
  explicit Lcg(uint32_t seed) : s(seed) {}
  float next() {
    // Linear congruential step, so the same seed always yields the same stream.
    s = s * 1664525u + 1013904223u;
    // Keeps the top 24 bits and divides by 2^24, so results lie in [0, 1) and never reach 1. For
    // example, s >> 8 equal to 8,388,608 gives 0.5.
    return float(s >> 8) / float(1u << 24);
  }
  // Maps next() into [a, b), so range(0, 960) with next() = 0.5 gives 480. With a > b the result
  // falls in (b, a] instead.
  float range(float a, float b) { return a + (b - a) * next(); }
};

// The caller picks size, fill and outline width. The outline colour is always kInk, and the shadow
// is black at 0.35 alpha, offset 3 right and 4 down.
TextStyle big_text(int size, Rgba fill, float outline = 6) {
  TextStyle t;
  t.size = size;
  t.fill = fill;
  t.outline = kInk;
  t.outline_width = outline;
  t.shadow = rgb(0, 0, 0, 0.35f);
  t.shadow_dx = 3;
  t.shadow_dy = 4;
  return t;
}

// Fills [x0, x1) by [y0, y1), clipped to the canvas, with a vertical gradient from top at y0 to
// bottom at y1, sampled at each pixel. Equal colours give a flat fill, as draw_logo uses.
void sky(Canvas& c, int x0, int x1, int y0, int y1, Rgba top, Rgba bottom) {
  Paint p = vgrad(float(y0), top, float(y1), bottom);
  for (int y = std::max(0, y0); y < std::min(c.h, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(c.w, x1); ++x) c.blend(x, y, p(float(x), float(y)), 1);
}

// Four overlapping ellipses share one style, and every offset and radius is multiplied by s.
void cloud(Canvas& c, float x, float y, float s, Rgba col) {
  Style st = plain(col);
  ellipse(c, x, y, 46 * s, 22 * s, st);
  ellipse(c, x - 30 * s, y + 4 * s, 30 * s, 18 * s, st);
  ellipse(c, x + 32 * s, y + 6 * s, 28 * s, 16 * s, st);
  ellipse(c, x - 6 * s, y - 14 * s, 28 * s, 20 * s, st);
}

// Rolling hills across [x0, x1) with their tops near y.
void hills(Canvas& c, float x0, float x1, float y, float amp, float period, float phase, Rgba col,
           float bottom) {
  // The outline starts and ends at the bottom edge, so the polygon closes along it and fills
  // everything below the ridge.
  std::vector<float> pts{x0, bottom};
  // Samples the ridge every 8 px. The last sample can fall short of x1: from -10 to 970 it stops
  // at 966, and the closing point at x1 covers the gap.
  for (float x = x0; x <= x1; x += 8) {
    pts.push_back(x);
    // Two sines of the same period, one with x stretched 1.7 times, weighted 0.6 and 0.4. The
    // ridge therefore stays within amp of y but repeats less plainly than a single wave would, and
    // phase slides the pattern sideways.
    pts.push_back(y - amp * (0.6f * std::sin((x + phase) * 2 * kPi / period) +
                             0.4f * std::sin((x * 1.7f + phase) * 2 * kPi / period)));
  }
  pts.push_back(x1);
  pts.push_back(bottom);
  polygon(c, pts, Style{solid(col), shade(col, 0.75f), 3});
}

// A note with a tilted head, a stem and a flag, all scaled by k. When pair is set, a second head
// and stem are joined by a beam polygon instead of the single flag.
void note_glyph(Canvas& c, float x, float y, float k, Rgba col, bool pair) {
  Style st = styled(col, kInk, 3 * k);
  ellipse(c, x - 12 * k, y + 16 * k, 11 * k, 8 * k, st, -20);
  rbox(c, x - 2 * k, y - 8 * k, 3 * k, 24 * k, 2 * k, st);
  if (pair) {
    ellipse(c, x + 22 * k, y + 10 * k, 11 * k, 8 * k, st, -20);
    rbox(c, x + 32 * k, y - 14 * k, 3 * k, 24 * k, 2 * k, st);
    polygon(c, {x - 4 * k, y - 34 * k, x + 35 * k, y - 40 * k, x + 35 * k, y - 28 * k, x - 4 * k, y - 22 * k}, st);
  } else {
    polygon(c, {x - 4 * k, y - 34 * k, x + 18 * k, y - 20 * k, x + 14 * k, y - 12 * k, x - 4 * k, y - 22 * k}, st);
  }
}

// ---------------------------------------------------------------- title
void draw_title(Canvas& c, const SheetSpec&) {
  sky(c, 0, 960, 0, 540, rgb(38, 52, 128), rgb(250, 150, 120));
  ellipse(c, 480, 330, 170, 170, plain(rgb(255, 220, 140, 0.35f)));
  ellipse(c, 480, 330, 120, 120, plain(rgb(255, 200, 110)));
  // Fixed seed, so the 60 stars land in the same places on every build. They stay within the top
  // 220 px, above the hills.
  Lcg r(7);
  for (int i = 0; i < 60; ++i) {
    float x = r.range(0, 960), y = r.range(0, 220), s = r.range(1, 2.6f);
    star(c, x, y, s * 2.2f, s * 0.8f, 4, 0, plain(rgb(255, 255, 230, 0.8f)));
  }
  // Two hill layers are drawn after the stars and the sun glow so they cover the glow's lower
  // part. The second layer sits lower and darker.
  hills(c, -10, 970, 380, 26, 520, 40, rgb(120, 70, 140), 560);
  hills(c, -10, 970, 430, 20, 380, 200, rgb(80, 50, 110), 560);
  // The stage boards the friends dance on.
  rbox(c, 480, 505, 500, 40, 0, Style{vgrad(465, rgb(170, 105, 70), 545, rgb(110, 60, 45)), kInk, 3});
  // Board seams every 64 px across the stage front.
  for (int x = 0; x < 960; x += 64) capsule(c, float(x), 470, float(x), 540, 1.2f, plain(rgb(90, 50, 40, 0.6f)));
  // One style serves both title lines, and only the fill changes for the second.
  TextStyle t = big_text(92, rgb(255, 214, 90), 8);
  text_centred(c, "The Tarvel", 480, 130, t);
  t.fill = rgb(120, 230, 220);
  text_centred(c, "Strell", 480, 232, t);
  note_glyph(c, 120, 70, 1.2f, rgb(255, 120, 170), true);
  note_glyph(c, 790, 200, 1.2f, rgb(130, 200, 255), false);
}

// Cell 0 is the button in cream and every later cell is the yellow one. The label is the same in
// each cell.
void draw_press(Canvas& c, const SheetSpec& s) {
  for (int i = 0; i < s.cells; ++i) {
    float cx = float(i * s.cell_w) + s.cell_w / 2.0f;
    Rgba fill = i == 0 ? rgb(255, 250, 235) : rgb(255, 222, 110);
    rbox(c, cx, 35, 190, 27, 24, styled(fill, kInk, 4));
    TextStyle t;
    t.size = 30;
    t.fill = kInk;
    text_centred(c, "PRESS  SPACE", cx, 46, t);
  }
}

// ------------------------------------------------------------ characters
// The sheets draw the friends a little larger than their natural size.
constexpr float kCharScale = 1.3f;

// Cell i holds pose i + 1, so poses are numbered from 1. Feet sit CHAR_FOOT_LIFT px above the cell
// bottom, with a soft shadow ellipse just above that line.
void draw_chars(Canvas& c, const SheetSpec& s, bool tarvel) {
  for (int i = 0; i < s.cells; ++i) {
    float cx = float(i * s.cell_w) + s.cell_w / 2.0f;
    float base = float(s.cell_h - CHAR_FOOT_LIFT);
    ellipse(c, cx, base - 2, 64, 11, plain(rgb(0, 0, 0, 0.25f)));
    if (tarvel)
      draw_tarvel(c, cx, base, i + 1, kCharScale);
    else
      draw_strell(c, cx, base, i + 1, kCharScale);
  }
}
void draw_tarvel_sheet(Canvas& c, const SheetSpec& s) { draw_chars(c, s, true); }
void draw_strell_sheet(Canvas& c, const SheetSpec& s) { draw_chars(c, s, false); }

// --------------------------------------------------------------- effects
void draw_fx(Canvas& c, const SheetSpec& s) {
  // Cell i draws effect i + 1. Cases 1 to 7 are fixed shapes, and any later cell falls through to
  // the default burst.
  for (int i = 0; i < s.cells; ++i) {
    float cx = float(i * s.cell_w) + s.cell_w / 2.0f, cy = s.cell_h / 2.0f;
    switch (i + 1) {
      case 1: star(c, cx, cy, 34, 15, 5, 0, styled(rgb(255, 222, 70), kInk, 3.5f)); break;
      case 2: star(c, cx, cy, 30, 7, 4, 0, styled(rgb(255, 255, 255), rgb(120, 170, 255), 2.5f)); break;
      case 3: note_glyph(c, cx - 4, cy + 4, 1.0f, rgb(255, 120, 170), false); break;
      case 4: {
        Style st = styled(rgb(240, 70, 90), kInk, 3.5f);
        // Heart outline: two top bumps at cx ± 16, a dip at cy - 14 and the point at cy + 30.
        polygon(c, {cx - 30, cy - 8, cx, cy + 30, cx + 30, cy - 8, cx + 16, cy - 26, cx, cy - 14, cx - 16, cy - 26}, st);
        break;
      }
      case 5:
        ellipse(c, cx - 12, cy + 6, 20, 16, styled(rgb(240, 240, 250), rgb(150, 150, 180), 3));
        ellipse(c, cx + 12, cy + 2, 22, 18, styled(rgb(240, 240, 250), rgb(150, 150, 180), 3));
        ellipse(c, cx, cy - 12, 18, 15, styled(rgb(250, 250, 255), rgb(150, 150, 180), 3));
        break;
      case 6: arc(c, cx, cy, 30, 6, 0, 359.9f, plain(rgb(255, 240, 160, 0.9f))); break;
      case 7: note_glyph(c, cx - 14, cy + 6, 0.85f, rgb(110, 190, 255), true); break;
      default:
        // Twelve rays 30 degrees apart, each running from 10 to 34 px out from the centre. Colours
        // alternate by k's parity, around a white centre dot.
        for (int k = 0; k < 12; ++k) {
          float a = k * 30 * kPi / 180;
          Rgba col = k % 2 ? rgb(255, 140, 200) : rgb(255, 230, 90);
          capsule(c, cx + 10 * std::cos(a), cy + 10 * std::sin(a), cx + 34 * std::cos(a), cy + 34 * std::sin(a), 3.5f, plain(col));
        }
        ellipse(c, cx, cy, 8, 8, plain(rgb(255, 255, 255)));
        break;
    }
  }
}

void draw_words(Canvas& c, const SheetSpec& s) {
  // words and cols are indexed by cell, so the sheet may have at most 8 cells; the table gives it
  // exactly 8.
  static const char* words[] = {"GREAT!", "SUPER!", "OOPS!", "MISS...", "PERFECT!", "YEAH!", "NICE!", "HEY!"};
  static const uint32_t cols[] = {0xFFD84A, 0xFF7AC8, 0x9AD0FF, 0xB8B8D0, 0xFFE066, 0x7CF0B0, 0xFFB060, 0xFFFFFF};
  for (int i = 0; i < s.cells; ++i) {
    float cx = float(i * s.cell_w) + s.cell_w / 2.0f;
    text_centred(c, words[i], cx, 68, big_text(52, hex(cols[i]), 5));
  }
}

// ----------------------------------------------------------------- stages
// A sunny outdoor stage, 960 x 800, split into two halves.
Canvas stage1_picture() {
  // The picture is 960 x 800. The table gives this sheet two 480-wide cells, so draw_stage1 pastes
  // the picture whole and the cells cut it into left and right halves.
  Canvas c(960, 800);
  sky(c, 0, 960, 0, 800, rgb(110, 190, 250), rgb(200, 240, 255));
  ellipse(c, 800, 130, 70, 70, plain(rgb(255, 245, 180, 0.5f)));
  ellipse(c, 800, 130, 48, 48, styled(rgb(255, 236, 120), rgb(250, 190, 70), 4));
  cloud(c, 180, 140, 1.3f, rgb(255, 255, 255, 0.95f));
  cloud(c, 560, 90, 1.0f, rgb(255, 255, 255, 0.9f));
  hills(c, -10, 970, 330, 30, 600, 0, rgb(120, 200, 110), 800);
  hills(c, -10, 970, 380, 24, 420, 160, rgb(90, 170, 90), 800);
  // Bunting across the top.
  for (int x = 0; x < 960; x += 48) {
    // Flags follow a slight sag. y is 60 at x = 0 and grows to 74 at mid width, because sin(x /
    // 960 * pi) peaks at x = 480.
    float y = 60 + 14 * std::sin(float(x) / 960 * kPi);
    // Colour cycles red, yellow, blue by flag number x / 48 modulo 3.
    Rgba col = (x / 48) % 3 == 0 ? rgb(240, 90, 100) : ((x / 48) % 3 == 1 ? rgb(255, 210, 80) : rgb(90, 160, 240));
    polygon(c, {float(x), y, float(x + 40), y, float(x + 20), y + 34}, styled(col, kInk, 2.5f));
  }
  // The cord is drawn after the flags, so it lies across their top edges.
  capsule(c, 0, 60, 960, 60, 2, plain(kInk));
  // Speakers at the sides.
  for (int s = 0; s < 2; ++s) {
    // Speakers are mirrored, 55 px in from the left edge and from the right edge.
    float x = s ? 905 : 55;
    rbox(c, x, 390, 42, 100, 8, styled(rgb(60, 55, 70), kInk, 3));
    ellipse(c, x, 340, 26, 26, styled(rgb(35, 30, 40), rgb(120, 115, 130), 4));
    ellipse(c, x, 430, 32, 32, styled(rgb(35, 30, 40), rgb(120, 115, 130), 4));
  }
  // The stage boards.
  rbox(c, 480, 520, 520, 50, 0, Style{vgrad(470, rgb(214, 150, 92), 570, rgb(150, 92, 56)), kInk, 3});
  // Seams every 80 px, each slanting 20 px leftward from top to bottom.
  for (int x = 0; x < 960; x += 80) capsule(c, float(x), 474, float(x - 20), 568, 1.4f, plain(rgb(120, 70, 45, 0.7f)));
  rbox(c, 480, 582, 520, 14, 0, styled(rgb(120, 70, 45), kInk, 3));
  // Grass below, seen while the view pans up at the start.
  sky(c, 0, 960, 597, 800, rgb(90, 170, 80), rgb(50, 120, 60));
  // Grass blades fill y 605 to 800, below the stage lip. Each blade leans up to 4 px either way
  // and stands 8 to 16 px tall.
  Lcg r(11);
  for (int i = 0; i < 140; ++i) {
    float x = r.range(0, 960), y = r.range(605, 800);
    capsule(c, x, y, x + r.range(-4, 4), y - r.range(8, 16), 1.6f, plain(rgb(120, 200, 100)));
  }
  return c;
}

// Renders the full 960 x 800 picture and pastes it at the origin, filling both cells.
void draw_stage1(Canvas& c, const SheetSpec&) { c.paste(stage1_picture(), 0, 0); }

void draw_stage2(Canvas& c, const SheetSpec&) {
  sky(c, 0, 960, 0, 800, rgb(16, 18, 58), rgb(96, 60, 130));
  // One generator feeds the stars, then the skyline, then the lit windows. Adding or removing any
  // draw that calls r shifts every later position.
  Lcg r(23);
  for (int i = 0; i < 140; ++i) {
    float x = r.range(0, 960), y = r.range(0, 420), s = r.range(0.8f, 2.4f);
    // Each star gets a random rotation of 0 to 45 degrees and an opacity between 0.5 and 1.
    star(c, x, y, s * 2.4f, s * 0.7f, 4, r.range(0, 45), plain(rgb(255, 255, 230, r.range(0.5f, 1))));
  }
  ellipse(c, 170, 130, 64, 64, plain(rgb(255, 250, 210, 0.25f)));
  ellipse(c, 170, 130, 46, 46, styled(rgb(255, 248, 210), rgb(220, 210, 170), 3));
  ellipse(c, 186, 118, 10, 10, plain(rgb(225, 215, 180)));
  ellipse(c, 160, 146, 7, 7, plain(rgb(225, 215, 180)));
  // City skyline with lit windows.
  for (int i = 0; i < 18; ++i) {
    // Eighteen buildings 56 px apart with up to 10 px of jitter, widths from 22 to 34 and heights
    // from 90 to 210.
    float x = float(i) * 56 + r.range(-10, 10), w = r.range(22, 34), h = r.range(90, 210);
    rbox(c, x, 470 - h / 2, w, h / 2, 3, styled(rgb(36, 30, 70), rgb(24, 20, 48), 2));
    // The window loops treat a building as spanning x - w to x + w and 470 - h to 470. Rows start
    // 14 px below the roof and stop before 460, and each window is lit with chance 0.45.
    for (float wy = 470 - h + 14; wy < 460; wy += 18)
      for (float wx = x - w + 8; wx < x + w - 6; wx += 14)
        if (r.next() < 0.45f) rbox(c, wx + 3, wy, 3, 4, 1, plain(rgb(255, 220, 120, 0.85f)));
  }
  // Spotlights.
  for (int s = 0; s < 2; ++s) {
    float x = s ? 760 : 200;
    // Each beam is a trapezoid 40 px wide at y = 40, widening to 240 px at y = 500. The left light
    // leans right by 220 and the right light leans left, so the beams cross over the stage.
    polygon(c, {x - 20, 40, x + 20, 40, x + (s ? -220.f : 220.f) + 120, 500, x + (s ? -220.f : 220.f) - 120, 500}, plain(rgb(255, 250, 200, 0.12f)));
  }
  rbox(c, 480, 520, 520, 50, 0, Style{vgrad(470, rgb(90, 70, 130), 570, rgb(50, 40, 80)), kInk, 3});
  // Footlights every 60 px from x = 20 along the front of the stage.
  for (int x = 20; x < 960; x += 60) ellipse(c, float(x), 478, 5, 5, plain(rgb(255, 200, 90)));
  rbox(c, 480, 582, 520, 14, 0, styled(rgb(50, 40, 80), kInk, 3));
  // Dark floor below the stage front, filling the same band where stage 1 has grass.
  sky(c, 0, 960, 597, 800, rgb(30, 26, 60), rgb(14, 12, 30));
}

// ---------------------------------------------------------------- the map
void island(Canvas& c, float x, float y, const std::string& label, Rgba roof) {
  // A jagged earth underside hanging from y to y + 160, then the grass top, a stage, two posts and
  // a roof sign carrying the label.
  polygon(c, {x - 170, y, x + 170, y, x + 90, y + 110, x + 20, y + 160, x - 60, y + 120, x - 120, y + 70}, styled(rgb(150, 110, 80), kInk, 4));
  ellipse(c, x, y, 175, 34, styled(rgb(110, 200, 110), kInk, 4));
  rbox(c, x, y - 12, 120, 16, 6, styled(rgb(214, 150, 92), kInk, 3.5f));
  rbox(c, x - 112, y - 100, 7, 80, 3, styled(rgb(230, 230, 240), kInk, 3));
  rbox(c, x + 112, y - 100, 7, 80, 3, styled(rgb(230, 230, 240), kInk, 3));
  polygon(c, {x - 140, y - 170, x + 140, y - 170, x + 108, y - 222, x - 108, y - 222}, styled(roof, kInk, 3.5f));
  text_centred(c, label, x, y - 184, big_text(30, rgb(255, 255, 255), 3));
}

// The sheet is two 760-wide cells, so c is 1520 wide. The fills use c.w and c.h rather than fixed
// sizes.
void draw_map_view(Canvas& c, const SheetSpec&) {
  // Canvas x = position relative to the stage-view actor + 480.
  sky(c, 0, c.w, 0, c.h, rgb(120, 170, 250), rgb(250, 220, 190));
  hills(c, -10, float(c.w) + 10, 560, 30, 500, 0, rgb(120, 150, 220), float(c.h));
  sky(c, 0, c.w, 600, c.h, rgb(80, 120, 200), rgb(40, 70, 150));
  // Wave marks every 40 px. x % 80 is either 0 or 40, so alternate arcs sit 20 px lower.
  for (int x = 0; x < c.w; x += 40)
    arc(c, float(x) + 20, 640 + float(x % 80) * 0.5f, 12, 3, 200, 340, plain(rgb(220, 235, 255, 0.6f)));
  // The dotted road between the stages.
  for (float x = 520; x < 1000; x += 26) ellipse(c, x, 420 + 20 * std::sin((x - 520) / 480 * kPi), 6, 6, plain(rgb(255, 250, 230)));
  // Islands are 550 px apart, at x 480 and 1030. The dotted road above runs from 520 to just under
  // 1000 and dips 20 px at its middle.
  island(c, 480, 400, "STAGE 1", rgb(240, 90, 100));
  island(c, 1030, 400, "STAGE 2", rgb(110, 90, 200));
}

void draw_map_clouds(Canvas& c, const SheetSpec& s) {
  // Fixed seed, so the seven clouds take the same sizes and places on every build.
  Lcg r(5);
  for (int i = 0; i < 7; ++i) {
    float x = r.range(0, float(s.cell_w)), y = r.range(130, 170), k = r.range(0.6f, 1.0f);
    // Each cloud is also drawn one cell width to either side. A cloud cut off at one edge
    // therefore continues at the other, so the strip tiles horizontally; with x = 900 and cell_w
    // 960, a copy also appears at -60.
    for (int w = -1; w <= 1; ++w) cloud(c, x + w * float(s.cell_w), y, k, rgb(255, 255, 255, 0.75f));
  }
}

void draw_map_header(Canvas& c, const SheetSpec& s) {
  float cx = s.cell_w / 2.0f;
  // Ribbon with notched ends: outer points at ±330, and inner notches at ±300 on the middle line y
  // = 55.
  polygon(c, {cx - 330, 20, cx + 330, 20, cx + 300, 55, cx + 330, 90, cx - 330, 90, cx - 300, 55}, styled(rgb(240, 90, 100), kInk, 4));
  rbox(c, cx, 55, 280, 38, 8, styled(rgb(255, 236, 200), kInk, 4));
  TextStyle t;
  t.size = 40;
  t.fill = rgb(120, 50, 60);
  text_centred(c, "CHOOSE A STAGE", cx, 70, t);
}

void draw_map_signs(Canvas& c, const SheetSpec& s) {
  // texts and fills are indexed by cell, so the sheet may have at most 4 cells; the table gives
  // exactly 4.
  static const char* texts[] = {"← → choose   SPACE play   ENTER auto-play", "MODE 1  ·  NORMAL", "MODE 2  ·  HARD",
                                "NEXT STAGE  ▶"};
  static const uint32_t fills[] = {0x2A2440, 0x3C78DC, 0xDC4A5A, 0xFFD84A};
  for (int i = 0; i < s.cells; ++i) {
    float cx = float(i * s.cell_w) + s.cell_w / 2.0f;
    // Cell 0 carries the long help line. It gets a width of 250 rather than 150, smaller type and
    // 0.85 opacity.
    float hw = i == 0 ? 250 : 150;
    rbox(c, cx, 32, hw, 26, 14, styled(hex(fills[i], i == 0 ? 0.85f : 1), kInk, 3.5f));
    TextStyle t;
    t.size = i == 0 ? 21 : 24;
    t.fill = i == 3 ? kInk : rgb(255, 255, 255);
    text_centred(c, texts[i], cx, 41, t);
  }
}

// Each cell has two ribbon tails, a gradient medal and a star. Cell 1 differs from cell 0 only by
// the extra sparkle at its upper right.
void draw_badge(Canvas& c, const SheetSpec& s) {
  for (int i = 0; i < s.cells; ++i) {
    float cx = float(i * s.cell_w) + s.cell_w / 2.0f, cy = 62;
    polygon(c, {cx - 40, cy + 20, cx - 10, cy + 20, cx - 20, cy + 80, cx - 34, cy + 68, cx - 48, cy + 76}, styled(rgb(220, 60, 80), kInk, 3));
    polygon(c, {cx + 40, cy + 20, cx + 10, cy + 20, cx + 20, cy + 80, cx + 34, cy + 68, cx + 48, cy + 76}, styled(rgb(220, 60, 80), kInk, 3));
    ellipse(c, cx, cy, 52, 52, Style{vgrad(cy - 52, rgb(255, 236, 130), cy + 52, rgb(230, 160, 40)), kInk, 4});
    star(c, cx, cy, 34, 15, 5, 0, styled(rgb(255, 250, 220), rgb(200, 130, 30), 3));
    if (i == 1) star(c, cx + 30, cy - 34, 16, 4, 4, 0, plain(rgb(255, 255, 255)));
    TextStyle t = big_text(20, rgb(255, 255, 255), 3);
    text_centred(c, "PERFECT", cx, cy + 78, t);
  }
}

// --------------------------------------------------------------- results
void draw_result_back(Canvas& c, const SheetSpec&) {
  sky(c, 0, 960, 0, 800, rgb(255, 214, 150), rgb(250, 120, 140));
  // Eighteen wedges from (480, 360), each 10 degrees wide with 10-degree gaps. A radius of 1400
  // reaches past every canvas corner; the farthest corner is about 651 px away.
  for (int k = 0; k < 18; ++k) {
    float a0 = float(k) * 20, a1 = a0 + 10;
    float r0 = 1400;
    float x = 480, y = 360;
    polygon(c, {x, y, x + r0 * std::cos(a0 * kPi / 180), y + r0 * std::sin(a0 * kPi / 180), x + r0 * std::cos(a1 * kPi / 180), y + r0 * std::sin(a1 * kPi / 180)},
            plain(rgb(255, 255, 255, 0.14f)));
  }
  // Ninety confetti pieces. Colours cycle by i modulo 3, and each piece is rotated by a random 0
  // to 180 degrees.
  Lcg r(31);
  for (int i = 0; i < 90; ++i) {
    float x = r.range(0, 960), y = r.range(0, 800);
    Rgba col = hex(i % 3 == 0 ? 0x5AA0F0 : (i % 3 == 1 ? 0xFFE066 : 0x7CE0A0), 0.9f);
    rbox(c, x, y, 5, 9, 2, plain(col), r.range(0, 180));
  }
  rbox(c, 480, 520, 520, 50, 0, Style{vgrad(470, rgb(214, 150, 92), 570, rgb(150, 92, 56)), kInk, 3});
  sky(c, 0, 960, 570, 800, rgb(150, 92, 56), rgb(90, 50, 35));
}

void draw_result_words(Canvas& c, const SheetSpec& s) {
  // Cell 0 holds the heading, centred at cell_w / 2, and cell 1 holds the prompt button, centred
  // at cell_w * 1.5.
  text_centred(c, "RESULT", s.cell_w / 2.0f, 62, big_text(56, rgb(255, 255, 255), 5));
  float cx = s.cell_w * 1.5f;
  rbox(c, cx, 40, 170, 24, 20, styled(rgb(255, 250, 235), kInk, 3.5f));
  TextStyle t;
  t.size = 24;
  t.fill = kInk;
  text_centred(c, "SPACE  ▶  MAP", cx, 49, t);
}

// Cells come in threes per stage: i / 3 picks the stage counted from first_stage and i % 3 picks
// the outcome. With 12 cells and first_stage 1, cell 7 is stage 3, CLEARED; with 6 cells and
// first_stage 5, the cells cover stages 5 and 6.
void draw_banners(Canvas& c, const SheetSpec& s, int first_stage) {
  static const char* kinds[] = {"PERFECT!", "CLEARED", "FAILED"};
  static const uint32_t fills[] = {0xFFD84A, 0x6CD890, 0x8C9CC8};
  for (int i = 0; i < s.cells; ++i) {
    int stage = first_stage + i / 3, kind = i % 3;
    float cx = float(i * s.cell_w) + s.cell_w / 2.0f;
    rbox(c, cx, 62, 264, 50, 22, styled(hex(fills[kind]), kInk, 5));
    rbox(c, cx, 48, 250, 26, 14, plain(rgb(255, 255, 255, 0.25f)));
    TextStyle small;
    small.size = 24;
    small.fill = kInk;
    text_centred(c, "STAGE " + std::to_string(stage), cx, 42, small);
    text_centred(c, kinds[kind], cx, 95, big_text(44, rgb(255, 255, 255), 4));
  }
}
void draw_banners_1(Canvas& c, const SheetSpec& s) { draw_banners(c, s, 1); }
void draw_banners_5(Canvas& c, const SheetSpec& s) { draw_banners(c, s, 5); }

// Cell 0 gets rays plus special and cheer poses, cell 1 a pale halo with cheer and jump poses, and
// any later cell a dark halo with miss poses. In every cell both friends stand 95 px either side
// of centre, with feet 12 px above the cell bottom.
void draw_stamps(Canvas& c, const SheetSpec& s) {
  for (int i = 0; i < s.cells; ++i) {
    float cx = float(i * s.cell_w) + s.cell_w / 2.0f;
    float base = float(s.cell_h) - 12;
    if (i == 0) {
      for (int k = 0; k < 16; ++k) {
        float a = float(k) * 22.5f * kPi / 180;
        // Sixteen rays 22.5 degrees apart around (cx, 160). They reach 200 px out sideways but
        // only 130 px vertically.
        capsule(c, cx + 70 * std::cos(a), 160 + 70 * std::sin(a), cx + 200 * std::cos(a), 160 + 130 * std::sin(a), 6, plain(rgb(255, 240, 120, 0.8f)));
      }
      draw_tarvel(c, cx - 95, base, POSE_SPECIAL, 1.05f);
      draw_strell(c, cx + 95, base, POSE_CHEER, 1.05f);
    } else if (i == 1) {
      ellipse(c, cx, 170, 200, 120, plain(rgb(255, 255, 255, 0.35f)));
      draw_tarvel(c, cx - 95, base, POSE_CHEER, 1.05f);
      draw_strell(c, cx + 95, base, POSE_JUMP, 1.05f);
    } else {
      ellipse(c, cx, 170, 200, 120, plain(rgb(60, 70, 120, 0.25f)));
      draw_tarvel(c, cx - 95, base, POSE_MISS, 1.05f);
      draw_strell(c, cx + 95, base, POSE_MISS, 1.05f);
    }
  }
}

// ---------------------------------------------------- game-state images
// Image 20: a plant that grows with the hits. Cells 2k+1 and 2k+2 are
// level k (the odd one glowing); cell 25 is a note that can slide away.
// Cell 2 + 2 INT(hits / 2.1) stays inside the sheet up to 46 hits.
void plant(Canvas& c, float cx, float base, int level, bool glow) {
  rbox(c, cx, base - 14, 26, 16, 5, Style{vgrad(base - 30, rgb(230, 120, 80), base, rgb(170, 80, 60)), kInk, 3});
  rbox(c, cx, base - 30, 30, 5, 3, styled(rgb(200, 100, 70), kInk, 3));
  // The stem top rises 8.5 px per level from 36 px above the base, so level 6 tops out at base -
  // 87.
  float top = base - 36 - 8.5f * float(level);
  if (level > 0) capsule(c, cx, base - 34, cx, top, 3.5f, styled(rgb(80, 170, 70), kInk, 2.5f));
  // Leaves grow only at odd levels up to 13, so a plant has at most 7. (l / 2) % 2 alternates
  // sides: l = 1 goes left, 3 right, 5 left.
  for (int l = 1; l <= level && l <= 14; l += 2) {
    float y = base - 40 - 8.5f * float(l);
    int side = (l / 2) % 2 ? 1 : -1;
    ellipse(c, cx + side * 14.f, y, 13, 6, styled(rgb(110, 200, 90), kInk, 2.5f), side * -25.f);
  }
  if (level >= 6) {
    // Flower radius grows 2 px per level past 6 and is capped at 26. Level 6 gives 6, level 16
    // gives 26, and level 17 stays at 26.
    float r = std::min(26.0f, 6.0f + 2.0f * float(level - 6));
    if (glow) ellipse(c, cx, top, r * 1.7f, r * 1.7f, plain(rgb(255, 250, 180, 0.45f)));
    int petals = 6;
    for (int k = 0; k < petals; ++k) {
      float a = float(k) * 2 * kPi / float(petals);
      // From level 14 the petals switch to the deeper pink.
      ellipse(c, cx + r * 0.7f * std::cos(a), top + r * 0.7f * std::sin(a), r * 0.55f, r * 0.35f,
              styled(level >= 14 ? rgb(255, 110, 160) : rgb(255, 160, 200), kInk, 2), a * 180 / kPi);
    }
    ellipse(c, cx, top, r * 0.4f, r * 0.4f, styled(rgb(255, 220, 80), kInk, 2));
  } else if (level > 0) {
    // Levels 1 to 5 end in a bud, which is lighter when glowing. Level 0 shows only the pot.
    ellipse(c, cx, top - 3, 5, 7, styled(glow ? rgb(200, 255, 160) : rgb(140, 210, 110), kInk, 2));
  }
}

// Plants stand 2 px above the cell bottom.
void draw_grow(Canvas& c, const SheetSpec& s) {
  for (int i = 0; i < s.cells; ++i) {
    int cell = i + 1;
    float cx = float(i * s.cell_w) + s.cell_w / 2.0f;
    // Cell 25 skips the plant, but later cells still use (cell - 1) / 2, so cell 26 is level 12
    // and cell 36 is level 17.
    if (cell == 25) {
      note_glyph(c, cx - 8, s.cell_h - 60.0f, 1.3f, rgb(255, 200, 70), true);
      continue;
    }
    // Stage 2 has more cues than its total: the plant stops growing at 17.
    plant(c, cx, float(s.cell_h) - 2, std::min(17, (cell - 1) / 2), cell % 2 == 1);
  }
}

// Image 22: the crowd in front of the stage; cells 7 to 12 show the
// response interval.
void draw_crowd(Canvas& c, const SheetSpec& s) {
  // Cells 0 to 2 show the crowd calm, and cells 3 to 5 show it excited, with raised arms and light
  // sticks. phase = i % 3 moves the bobbing heads, so each trio of cells forms a cycle.
  for (int i = 0; i < 6; ++i) {
    bool excited = i >= 3;
    int phase = i % 3;
    float x0 = float(i * s.cell_w);
    // Re-seeded for each cell, so every frame gets the same jitter and people stay in place
    // between frames.
    Lcg r(3);
    for (int k = 0; k < 12; ++k) {
      float hx = x0 + 20 + float(k) * 40 + r.range(-6, 6);
      // A head is raised 6 px when k + phase is a multiple of 3, so each phase step passes the bob
      // to the neighbouring person.
      float bob = (k + phase) % 3 == 0 ? -6.f : 0.f;
      // Excited people rise a further 8 or 2 px, depending on parity.
      if (excited) bob -= (k + phase) % 2 ? 8 : 2;
      float hy = float(s.cell_h) - 26 + bob;
      Rgba col = hex(k % 3 == 0 ? 0x3A2F5A : (k % 3 == 1 ? 0x2E3E66 : 0x4A3050));
      if (excited) {
        float side = k % 2 ? 1.f : -1.f;
        capsule(c, hx + side * 12, hy + 10, hx + side * 22, hy - 26, 5, plain(col));
        Rgba stick = hex(k % 3 == 0 ? 0xFF7AC8 : (k % 3 == 1 ? 0x7CF0B0 : 0xFFE066));
        capsule(c, hx + side * 22, hy - 28, hx + side * 26, hy - 46, 3.5f, plain(stick));
      }
      ellipse(c, hx, hy + 30, 20, 20, plain(col));
      ellipse(c, hx, hy, 15, 16, plain(shade(col, 1.15f)));
    }
  }
  // labels fill cells 6 to 11, with label i - 6 in cell i, so the sheet may have at most 12 cells.
  static const char* labels[] = {"♪ 1 BEAT", "♪ 2 BEATS", "♪ 4 BEATS", "♪ 3 BEATS", "♪ 6 BEATS", "♪ 1/2 BEAT"};
  for (int i = 6; i < s.cells; ++i) {
    float cx = float(i * s.cell_w) + s.cell_w / 2.0f;
    // Drawn small in the middle of the cell: the sign is shown at its
    // natural size next to the stage label.
    rbox(c, cx, s.cell_h / 2.0f, 100, 18, 14, styled(rgb(255, 250, 235), kInk, 3));
    TextStyle t;
    t.size = 20;
    t.fill = kInk;
    text_centred(c, labels[i - 6], cx, s.cell_h / 2.0f + 7, t);
  }
}

// Cell 0 reads TARVEL and cell i reads STAGE i, so the 7-cell sheet covers stages 1 to 6. Each box
// nearly fills its cell, leaving a 6 px margin.
void draw_labels(Canvas& c, const SheetSpec& s) {
  for (int i = 0; i < s.cells; ++i) {
    float cx = float(i * s.cell_w) + s.cell_w / 2.0f;
    rbox(c, cx, s.cell_h / 2.0f, s.cell_w / 2.0f - 6, s.cell_h / 2.0f - 6, 16, styled(rgb(255, 250, 235, 0.92f), kInk, 3.5f));
    TextStyle t;
    t.size = 28;
    t.fill = rgb(120, 50, 60);
    std::string text = i == 0 ? "TARVEL" : "STAGE " + std::to_string(i);
    text_centred(c, text, cx, s.cell_h / 2.0f + 10, t);
  }
}

// Each row gives the index, stored name, cell width, cell height, cell count and draw function.
// The drawn sheet is cell width times count wide: grow12 is 90 x 44 = 3960 by 200.
const std::vector<SheetSpec> kSheets = {
    {1, "tarvel/title0.png", 960, 540, 1, draw_title},
    {2, "tarvel/press0.png", 420, 70, 2, draw_press},
    {3, "tarvel/tarvel0.png", CHAR_CELL_W, CHAR_CELL_H, POSE_COUNT, draw_tarvel_sheet},
    {4, "tarvel/strell0.png", CHAR_CELL_W, CHAR_CELL_H, POSE_COUNT, draw_strell_sheet},
    {5, "tarvel/sparks0.png", 80, 80, 8, draw_fx},
    {6, "tarvel/stagea1.png", 480, 800, 2, draw_stage1},
    {7, "tarvel/stageb2.png", 960, 800, 1, draw_stage2},
    {8, "tarvel/words0.png", 300, 90, 8, draw_words},
    {10, "tarvel/mapview-1.png", 760, 800, 2, draw_map_view},
    {11, "tarvel/mapsky-1.png", 960, 220, 1, draw_map_clouds},
    {12, "tarvel/maphead-1.png", 960, 110, 1, draw_map_header},
    {13, "tarvel/mapsign-1.png", 520, 64, 4, draw_map_signs},
    {14, "tarvel/mapbadge-1.png", 150, 150, 2, draw_badge},
    {15, "tarvel/rback12.png", 960, 800, 1, draw_result_back},
    {16, "tarvel/rwords12.png", 400, 80, 2, draw_result_words},
    {20, "tarvel/grow12.png", 90, 200, 44, draw_grow},
    {22, "tarvel/crowd12.png", 480, 64, 12, draw_crowd},
    {23, "tarvel/label12.png", 260, 52, 7, draw_labels},
    {24, "tarvel/rbanner12.png", 560, 124, 12, draw_banners_1},
    {25, "tarvel/rstamp12.png", 480, 300, 3, draw_stamps},
    {26, "tarvel/rbanner56.png", 560, 124, 6, draw_banners_5},
};
}  // namespace

// Returns the single static table by reference.
const std::vector<SheetSpec>& sheet_specs() { return kSheets; }

// Replaces the last three characters whatever they are, so tarvel/title0.png becomes
// tarvel/title0.imf.
std::string loaded_name(const std::string& stored) {
  return stored.substr(0, stored.size() - 3) + "imf";
}

// The canvas is cell_w * cells wide and one cell high. The draw function receives the spec so it
// can place its cells.
Canvas draw_sheet(const SheetSpec& spec) {
  Canvas c(spec.cell_w * spec.cells, spec.cell_h);
  spec.draw(c, spec);
  return c;
}

// A standalone 960 x 500 picture: a flat white fill, a pale ellipse behind both friends cheering,
// the two-line title and a small loading caption.
Canvas draw_logo() {
  Canvas c(960, 500);
  sky(c, 0, 960, 0, 500, rgb(255, 255, 255), rgb(255, 255, 255));
  ellipse(c, 480, 260, 420, 200, plain(rgb(255, 236, 200)));
  draw_tarvel(c, 250, 430, POSE_CHEER, 1.0f);
  draw_strell(c, 710, 430, POSE_CHEER, 1.0f);
  TextStyle t = big_text(70, rgb(255, 214, 90), 6);
  text_centred(c, "The Tarvel", 480, 150, t);
  t.fill = rgb(120, 230, 220);
  text_centred(c, "Strell", 480, 240, t);
  TextStyle small;
  small.size = 26;
  small.fill = rgb(120, 100, 130);
  text_centred(c, "loading...", 480, 470, small);
  return c;
}
