// A plain frame hand-over for test programs while the composition layer,
// which owns the real one, is not part of the build: the latest frame,
// copied under a lock.
#include <mutex>

#include "media/frame_handover.h"

namespace {
std::mutex handover_mutex;
ShownFrame latest;
}  // namespace

void publish_frame(const uint32_t* pixels, int width, int height) {
    std::lock_guard<std::mutex> lock(handover_mutex);
    latest.pixels.assign(pixels, pixels + static_cast<size_t>(width) * height);
    latest.width = width;
    latest.height = height;
    ++latest.serial;
}

bool take_latest_frame(ShownFrame& out) {
    std::lock_guard<std::mutex> lock(handover_mutex);
    if (latest.serial == 0 || latest.serial == out.serial) return false;
    out = latest;
    return true;
}

uint64_t frames_published() {
    std::lock_guard<std::mutex> lock(handover_mutex);
    return latest.serial;
}
