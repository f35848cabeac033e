// The audio device's own clock (OpenAL Soft's device clock): the time of the
// audio it has mixed. Real-audio tests time against it rather than the wall
// clock: on a loaded machine the mixer thread runs late and then catches up,
// and a sound's position moves with the mixer, not with the wall clock.
#pragma once

#include <cstdint>

// Seconds the open device has mixed since it was opened; 0 with no device.
double mixed_seconds();

// Sleeps until the mixer's clock reaches `clock`. False if it has not within
// a minute on the wall clock: a mixer that stopped fails the test instead of
// hanging it, and no load keeps a running mixer back that long.
bool wait_until_mixed(double clock);

// A sound's position and the mixer's clock read between the same two mixes.
struct MixReading {
    float position;
    double mixed;
};
MixReading read_position(int32_t handle);

// The mixer's clock just before and just after a call: the call took effect
// somewhere in between.
struct MixSpan {
    double from;
    double to;
};
template <class Call>
MixSpan around(Call call) {
    MixSpan s;
    s.from = mixed_seconds();
    call();
    s.to = mixed_seconds();
    return s;
}
