// Internal links between the composition and the hand-over.
#pragma once

#include <cstdint>
#include <vector>

// Hands a frame to the window side by swapping buffers: pixels receives an
// older buffer of no particular content. counted: a frame of display_frame
// (not a snapshot of the automatic display).
void hand_over_frame(std::vector<uint32_t>& pixels, int width, int height, bool counted);
// Window thread: until the first display_frame, takes a new snapshot of the
// visible page when the last one is about 32 ms old and the program thread
// is not drawing into it at that moment (it never waits for it).
void refresh_auto_display();
// Forgets every frame (tests reset the game state between cases).
void reset_frame_handover();
