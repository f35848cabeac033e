// The drawing surfaces as the game's start-up leaves them, for tests of the
// sprite and frame drawing: a 960 x 540 screen page that is visible and the
// drawing destination, a blank hardware frame texture in textures(0), the
// hardware layer under the page, the 12-pixel font in fonts(2), a 32-bit
// screen, global_scale 1 and the camera's view at (0, 0) to (959, 539).
#pragma once

#include <cstdint>
#include <functional>

#include "media/frame_handover.h"

void set_up_game_screen();
// Moves the camera's view so that its top left corner is at (left, top),
// keeping its size.
void place_camera(float left, float top);
// Registers a hardware sprite sheet of `cells` cells of w x h pixels in
// images(number); pixel (x, y) of the sheet is fn(x, y).
int32_t register_sheet(int number, int w, int h, int cells, const std::function<uint32_t(int, int)>& fn);
// Carries out the queued hardware work (the sprites) as the window would at
// its next redraw, and gives the composed frame.
ShownFrame show_frame();
uint32_t frame_pixel(const ShownFrame& f, int x, int y);
// A pixel of the frame texture, after the queued work has been carried out.
uint32_t texture_pixel(int x, int y);
