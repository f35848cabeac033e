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
