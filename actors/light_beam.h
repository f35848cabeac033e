// A slanted, slowly pulsing beam of pale light from the bottom of the
// picture to its top.
#pragma once

// The pulse state, kept for the life of the program.
extern float beam_level;       // brightness factor, 1.7 to 2.6 once pulsing
extern float beam_rising;      // 0 while the level falls, -1 while it rises
extern float beam_ticks;       // pulse updates since the last turn, 0 to 300
extern float beam_last_clock;  // game_clock (32-bit) at the last pulse update

// x: world x of the beam's left side at the bottom of the picture; width:
// its horizontal extent. Draws into the current destination.
void draw_light_beam(float x, float width);
