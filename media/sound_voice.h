// One playing instance of a sound, as the sound table drives it. The mixer
// behind it is either OpenAL or a clock (the simulated machine, or a machine
// without an audio device).
#pragma once

#include <cstdint>

struct Voice {
    virtual ~Voice() = default;
    // From the first frame.
    virtual void start(bool loop) = 0;
    virtual void resume() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual void set_gain(float gain) = 0;
    virtual void set_loop(bool loop) = 0;
    // The sound's length in frames is passed in because a sound that is still
    // being decoded grows.
    virtual bool playing(int64_t length) = 0;
    virtual bool paused(int64_t length) = 0;
    // Frames the mixer has taken since the start, wrapped for a loop; 0 when
    // not started, stopped or run out.
    virtual int64_t position(int64_t length) = 0;
};
