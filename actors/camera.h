// The camera: the view rectangle in world pixels.
#pragma once

void update_camera();
void set_camera_target(float mode, float x, float y, float speed);
void set_camera_limits(float enable, float left, float top, float right, float bottom);
void set_clamp_box(float min_x, float max_x, float min_y, float max_y);
