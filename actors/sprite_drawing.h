// Drawing one actor's sprite cells into the frame texture.
#pragma once

#include <cstdint>
#include <string>

#include "core/data_model.h"

extern float draw_x;
extern float draw_y;

void draw_actor_frame(const Actor& actor, const std::string& script);
void draw_sprite_rotated(int32_t x, int32_t y, int16_t facing, int32_t image, int32_t cell, float scale,
                         float rotation, float a);

// What the sprites of one displayed frame may cost, whatever the scripts
// (see sprite_drawing.cpp). Entries: every graphics entry read, drawn or
// not, about 0.1 to 1 us each in the optimised build.
constexpr long FRAME_ENTRY_BUDGET = 4096;
// Pixels of the frame texture covered by the boxes of the drawn cells,
// after clipping, plus DRAW_ROW_PIXELS for each row of a box: 2.7 to 3.2 ns
// a pixel for half-transparent cells, about 50 ns a row for the edges of a
// cell's two triangles. Sixteen whole frames.
constexpr long FRAME_AREA_BUDGET = 16L * 960 * 540;
constexpr long DRAW_ROW_PIXELS = 32;

// Gives the sprites of a displayed frame the whole budget again.
void reset_frame_draw_budget();
// Entries and area spent in this frame so far.
long frame_entries_spent();
long frame_area_spent();
