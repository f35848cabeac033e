// The hand-over between the program thread and the window thread: one
// latest frame behind a mutex. The program thread swaps its finished buffer
// in; the window thread copies out what is newer than what it shows.
#include <mutex>

#include "media/frame_handover.h"
#include "media/frame_store.h"
#include "media/image_store.h"

namespace {
std::mutex handover_mutex;
ShownFrame latest;
uint64_t next_serial = 0;  // never goes back, so a window never misses a frame
uint64_t published = 0;
}  // namespace

void hand_over_frame(std::vector<uint32_t>& pixels, int width, int height, bool counted) {
    std::lock_guard<std::mutex> lock(handover_mutex);
    latest.pixels.swap(pixels);
    latest.width = width;
    latest.height = height;
    latest.serial = ++next_serial;
    if (counted) ++published;
}

void publish_frame(const uint32_t* pixels, int width, int height) {
    {
        // Like display_frame, a published frame ends the automatic display.
        std::lock_guard<std::mutex> lock(page_mutex());
        auto_display_active().store(false, std::memory_order_release);
    }
    std::vector<uint32_t> copy(pixels, pixels + static_cast<size_t>(width) * height);
    hand_over_frame(copy, width, height, true);
}

bool take_latest_frame(ShownFrame& out) {
    refresh_auto_display();
    std::lock_guard<std::mutex> lock(handover_mutex);
    if (latest.serial == 0 || latest.serial <= out.serial) return false;
    out.pixels = latest.pixels;
    out.width = latest.width;
    out.height = latest.height;
    out.serial = latest.serial;
    return true;
}

uint64_t frames_published() {
    std::lock_guard<std::mutex> lock(handover_mutex);
    return published;
}

void reset_frame_handover() {
    std::lock_guard<std::mutex> lock(handover_mutex);
    latest.pixels.clear();
    latest.width = latest.height = 0;
    latest.serial = 0;
    published = 0;
}
