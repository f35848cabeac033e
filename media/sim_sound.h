// The simulated audio of tests. While a SimScope is alive every sound is
// simulated: its play position advances with the simulated clock in mixing
// periods of 1024 frames at 44,100 Hz, it stops playing at its own length
// unless it loops, and every call on it is recorded with the simulated time.
// The periods lie on one grid of the clock, as a real mixer's do, so a
// position lags the time since the play by up to one period (23 ms).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class SimSoundOp { Open, Play, Loop, Stop, Pause, Volume, Close };

struct SimSoundCall {
    double time;        // the simulated clock at the call
    int32_t handle;
    SimSoundOp op;
    float volume;       // Volume only
    std::string name;   // Open only: the file name as given
};

// Switches the simulated audio on (closing every open sound and clearing the
// records); returns whether it was on before. SimScope calls these.
bool sim_sound_begin();
void sim_sound_end(bool was_on);
bool sim_sound_active();

// Every recorded call on a valid handle, oldest first (read it on the test's
// own thread).
const std::vector<SimSoundCall>& sim_sound_calls();
// The times of one kind of call on one handle.
std::vector<double> sim_sound_times(int32_t handle, SimSoundOp op);
void sim_sound_clear_calls();

// A silent sound of the given length with the given capability words, as if
// sound_open had decoded a file; 0 outside the simulated audio.
int32_t sim_sound_make(double seconds, const std::string& caps);
// Makes sound_open of this name (letter case and a leading "./" aside) give a
// silent sound of the given length, without any file.
void sim_sound_add_file(const std::string& name, double seconds);
// Waits until a sound opened from a file is wholly decoded (a long one goes
// on decoding in the background after sound_open returns).
void sim_sound_wait_decoded(int32_t handle);
