// The hand-over between the program thread, which composes frames, and the
// window thread, which shows them. The composition side publishes; the window
// side takes the latest frame at its redraw. Safe across the two threads.
#pragma once

#include <cstdint>
#include <vector>

struct ShownFrame {
    std::vector<uint32_t> pixels;  // 0xAARRGGBB, row-major, opaque
    int width = 0;
    int height = 0;
    uint64_t serial = 0;           // grows with every published frame
};

// Program thread: publish a finished frame (display_frame does this).
void publish_frame(const uint32_t* pixels, int width, int height);
// Window thread: copies the latest frame into out when it is newer than
// out.serial; returns whether it did. Until the first display_frame this
// yields a snapshot of the visible page, refreshed about every 32 ms.
bool take_latest_frame(ShownFrame& out);
// Number of frames published by display_frame so far (tests, pacing checks).
uint64_t frames_published();
