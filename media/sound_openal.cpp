/*
 * Keeps one OpenAL device and context in file-level state: openal_open_device opens them at 44100
 * Hz and openal_close_device tears them down. Every buffer and voice function returns 0 or null
 * while no context exists. Buffers hold interleaved 16-bit frames, and a voice wraps one source
 * whose buffer queue can grow through openal_voice_append while a song is still being decoded.
 * Voice controls map directly onto source calls, and the length arguments are ignored because the
 * source reports its own state.
 */
#include "media/sound_openal.h"

#include <AL/al.h>
#include <AL/alc.h>

namespace {

ALCdevice* device = nullptr;
ALCcontext* context = nullptr;

struct OpenALVoice final : Voice {
    ALuint source = 0;

    // Detaches the queued buffers before deleting the source, since OpenAL will not delete a
    // buffer still queued on a source.
    ~OpenALVoice() override {
        alSourceStop(source);
        alSourcei(source, AL_BUFFER, 0);
        alDeleteSources(1, &source);
    }
    ALint state() const {
        // Stays AL_INITIAL if the query fails, which the callers treat as neither playing nor
        // paused.
        ALint s = AL_INITIAL;
        alGetSourcei(source, AL_SOURCE_STATE, &s);
        return s;
    }
    void start(bool loop) override {
        // Stop and rewind put the source back at its first queued frame whatever state it was in.
        alSourceStop(source);
        alSourceRewind(source);
        alSourcei(source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
        alSourcePlay(source);
    }
    void resume() override {
        // Only a paused source is resumed, so a stopped or never-started voice stays silent.
        if (state() == AL_PAUSED) alSourcePlay(source);
    }
    void pause() override {
        if (state() == AL_PLAYING) alSourcePause(source);
    }
    void stop() override {
        alSourceStop(source);
        alSourceRewind(source);
    }
    void set_gain(float gain) override { alSourcef(source, AL_GAIN, gain); }
    void set_loop(bool loop) override { alSourcei(source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE); }
    bool playing(int64_t) override { return state() == AL_PLAYING; }
    bool paused(int64_t) override { return state() == AL_PAUSED; }
    int64_t position(int64_t) override {
        const ALint s = state();
        // Stopped, initial or run-out sources report 0, as the Voice interface requires.
        if (s != AL_PLAYING && s != AL_PAUSED) return 0;
        ALint offset = 0;
        alGetSourcei(source, AL_SAMPLE_OFFSET, &offset);
        return offset;
    }
};

}  // namespace

bool openal_device_open() { return context != nullptr; }

bool openal_open_device() {
    if (context) return true;
    device = alcOpenDevice(nullptr);
    if (!device) return false;
    // This matches the rate that openal_make_buffer gives every buffer; the list ends with 0.
    const ALCint attributes[] = {ALC_FREQUENCY, 44100, 0};
    context = alcCreateContext(device, attributes);
    // On failure both handles are released and reset to null, so a later call can retry from
    // scratch.
    if (!context || !alcMakeContextCurrent(context)) {
        if (context) alcDestroyContext(context);
        alcCloseDevice(device);
        context = nullptr;
        device = nullptr;
        return false;
    }
    return true;
}

void openal_close_device() {
    if (!context) return;
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
    context = nullptr;
    device = nullptr;
}

unsigned openal_make_buffer(const std::vector<int16_t>& frames, int channels) {
    if (!context || frames.empty()) return 0;
    // Clears any earlier error, so the check that follows sees only this call's result.
    alGetError();
    ALuint b = 0;
    alGenBuffers(1, &b);
    if (alGetError() != AL_NO_ERROR) return 0;
    // Any channel count other than 2 is taken as mono. The size is in bytes, so 1000 stereo frames
    // are 2000 samples and 4000 bytes.
    alBufferData(b, channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, frames.data(),
                 static_cast<ALsizei>(frames.size() * sizeof(int16_t)), 44100);
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &b);
        return 0;
    }
    return b;
}

void openal_delete_buffer(unsigned buffer) {
    if (!context || !buffer) return;
    ALuint b = buffer;
    alDeleteBuffers(1, &b);
}

std::unique_ptr<Voice> openal_make_voice(const std::vector<unsigned>& buffers, float gain) {
    if (!context || buffers.empty()) return nullptr;
    alGetError();
    ALuint source = 0;
    alGenSources(1, &source);
    if (alGetError() != AL_NO_ERROR) return nullptr;
    auto v = std::make_unique<OpenALVoice>();
    v->source = source;
    // The sound plays as it is, not placed in space.
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(source, AL_POSITION, 0, 0, 0);
    alSourcef(source, AL_GAIN, gain);
    std::vector<ALuint> ids(buffers.begin(), buffers.end());
    alSourceQueueBuffers(source, static_cast<ALsizei>(ids.size()), ids.data());
    return v;
}

void openal_voice_append(Voice& voice, unsigned buffer) {
    // The voice must come from openal_make_voice, or this cast is invalid.
    auto& v = static_cast<OpenALVoice&>(voice);
    ALuint b = buffer;
    alSourceQueueBuffers(v.source, 1, &b);
}
