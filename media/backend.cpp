/*
 * Supplies the default backend: wall-clock time, plain sleeps, error reports on stderr that always
 * continue, and exit on end. backend() returns whichever backend is current and install_backend
 * swaps it.
 */
#include "media/backend.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

namespace {

// Real time and a report on stderr that always continues; the window layer
// replaces the report with its own question once a window exists.
struct RealTimeBackend final : Backend {
    double clock_now() override {
        using namespace std::chrono;
        auto now = system_clock::now();
        std::time_t t = system_clock::to_time_t(now);
        std::tm local{};
        localtime_r(&t, &local);
        // Keeps only the microseconds past the whole second. A clock before the epoch gives a
        // negative remainder, which the next line moves into 0..999999. At 13:05:07.25 the result
        // is 47107.25.
        auto since_second = duration_cast<microseconds>(now.time_since_epoch()).count() % 1000000;
        if (since_second < 0) since_second += 1000000;
        return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + since_second / 1e6;
    }
    void sleep_for(double seconds) override {
        if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }
    bool ask_continue(int number, const std::string& text) override {
        std::fprintf(stderr, "Error %d: %s. Continuing.\n", number, text.c_str());
        return true;
    }
    [[noreturn]] void end_program(int exit_code) override { std::exit(exit_code); }
};

RealTimeBackend real_time_backend;
Backend* current = &real_time_backend;

}  // namespace

Backend& backend() { return *current; }

Backend* install_backend(Backend* b) {
    Backend* previous = current;
    // A null argument restores the real-time backend, so current is never null.
    current = b ? b : &real_time_backend;
    return previous;
}
