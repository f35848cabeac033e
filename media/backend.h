// The seam between the platform operations and the machine they run on.
// The real program installs the real backend once at start; tests install a
// simulated one so that whole scenes run deterministically and fast.
#pragma once

#include <string>

struct Backend {
    virtual ~Backend() = default;

    // Seconds since local midnight, with at least millisecond resolution;
    // every call is a fresh reading.
    virtual double clock_now() = 0;
    // Sleeps for a short time (the platform slices long waits itself).
    virtual void sleep_for(double seconds) = 0;
    // True once an orderly stop (the window closed) has been asked for.
    virtual bool stop_requested() { return false; }

    // Shows an error report and answers whether to continue.
    virtual bool ask_continue(int number, const std::string& text) = 0;
    // Ends the program. Must not return.
    [[noreturn]] virtual void end_program(int exit_code) = 0;
};

// The backend in use; never null (a real-time backend is installed before
// main runs, and tests swap in their own).
Backend& backend();
// Installs a backend; returns the previous one. The caller keeps ownership.
Backend* install_backend(Backend* b);
