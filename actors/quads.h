// Quads and the active index lists.
#pragma once

void spawn_quad(float kind, float x1, float x2, float y1, float y2, float y3, float y4);
void move_quad(float slot, float dx, float dy);
void rebuild_active_lists();
