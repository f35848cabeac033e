// A simulated machine for tests: a settable clock that sleeping advances,
// a record of every error report, and an end of program that unwinds to the
// test instead of leaving the process.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "media/backend.h"
#include "media/sim_sound.h"

// Thrown by SimBackend::end_program; tests catch it to see the exit code.
struct SimProgramEnded {
    int exit_code;
};

struct SimBackend : Backend {
    double now = 36000.0;         // seconds since midnight (10:00 by default)
    bool answer_continue = true;  // the user's answer to every report
    bool stop = false;            // an orderly stop request
    std::vector<int> errors;      // error numbers in report order
    double slept = 0;             // total time slept
    // Runs after every sleep, e.g. to stall the machine in the middle of a
    // wait.
    std::function<void(SimBackend&)> after_sleep;

    double clock_now() override { return now; }
    void sleep_for(double seconds) override;
    bool stop_requested() override { return stop; }
    bool ask_continue(int number, const std::string& text) override;
    [[noreturn]] void end_program(int exit_code) override;

    // Moves the clock on, wrapping at midnight.
    void advance(double seconds);
};

// Installs a SimBackend for the lifetime of a scope and resets the game's
// shared state on entry. Sound is simulated inside the scope (sim_sound.h):
// every sound open before it is closed, and the records start empty.
struct SimScope {
    SimBackend sim;
    Backend* previous;
    bool previous_sim_sound;
    SimScope();
    ~SimScope();
};
