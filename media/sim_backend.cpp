/*
 * Implements the simulated machine's clock, sleep and error hooks. SimScope installs it as the
 * backend, switches sound to simulation and resets shared and keyboard state; its destructor
 * restores sound first, then the previous backend.
 */
#include "media/sim_backend.h"

#include <cmath>

#include "core/data_model.h"
#include "media/keyboard.h"

void SimBackend::advance(double seconds) {
    now += seconds;
    // 86500 wraps to 100.
    if (now >= 86400.0) now = std::fmod(now, 86400.0);
}

void SimBackend::sleep_for(double seconds) {
    if (seconds <= 0) return;
    slept += seconds;
    advance(seconds);
    if (after_sleep) after_sleep(*this);
}

bool SimBackend::ask_continue(int number, const std::string&) {
    errors.push_back(number);
    return answer_continue;
}

void SimBackend::end_program(int exit_code) { throw SimProgramEnded{exit_code}; }

SimScope::SimScope() : previous(install_backend(&sim)), previous_sim_sound(sim_sound_begin()) {
    reset_all_state();
    reset_keyboard();
}

SimScope::~SimScope() {
    sim_sound_end(previous_sim_sound);
    install_backend(previous);
}
