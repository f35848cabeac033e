#include "media/clock.h"

#include <cmath>
#include <random>

#include "media/backend.h"

double timer_seconds() {
    double t = backend().clock_now();
    t = std::floor(t * 1000.0 + 1e-6) / 1000.0;
    if (t >= 86400.0 || t < 0) t = std::fmod(std::fmod(t, 86400.0) + 86400.0, 86400.0);
    return t;
}

void delay_seconds(double seconds) {
    // Slices keep a stop request (the window closing) from waiting long.
    constexpr double slice = 0.009;
    Backend& b = backend();
    while (seconds > slice) {
        if (b.stop_requested()) b.end_program(0);
        b.sleep_for(slice);
        seconds -= slice;
    }
    if (b.stop_requested()) b.end_program(0);
    if (seconds > 0) b.sleep_for(seconds);
}

namespace {
std::mt19937 generator(327680u);
}

void random_seed(double seed) {
    double whole = std::floor(seed);
    double frac = seed - whole;
    generator.seed(static_cast<uint32_t>(static_cast<int64_t>(whole) * 1000003 ^ static_cast<int64_t>(frac * 1e6)));
}

float random_single() {
    // 24 random bits give every float in [0, 1) on a 2^-24 grid, never 1.
    return static_cast<float>(generator() >> 8) * (1.0f / 16777216.0f);
}
