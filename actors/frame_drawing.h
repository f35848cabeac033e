// Composition of one displayed frame and the HUD.
#pragma once

extern float debug_overlay;

void draw_frame();
float is_multiple(float p, float q);
void draw_world_hook();
void draw_hud_hook();
