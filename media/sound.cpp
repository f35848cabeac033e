// The sound table behind the handles. Each open sound keeps its decoded
// length, its capability words and its voices; the voices run on OpenAL when
// the device is open, otherwise on a clock (no audio device, or the simulated
// machine of the tests).
#include "media/sound.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "media/backend.h"
#include "media/files.h"
#include "media/sim_sound.h"
#include "media/sound_decode.h"
#include "media/sound_openal.h"
#include "media/whole_file.h"

namespace {

// A song starts after this much is decoded; the rest follows in the
// background, well ahead of the play position.
constexpr int64_t HEAD_FRAMES = 2 * OUTPUT_RATE;
// Each background decoding step produces at most this many output frames and takes the table lock
// once to append them.
constexpr int64_t CHUNK_FRAMES = 4 * OUTPUT_RATE;
// An effect that keeps being played over itself reuses its oldest voice
// beyond this many.
constexpr size_t MAX_VOICES = 16;
// Clock voices advance only in whole periods of this many frames.
constexpr int64_t PERIOD_FRAMES = 1024;

// Guards open_sounds, every Sound's voices, buffers, decoded and length, and the simulation
// records; the decoding thread takes it once per chunk.
std::mutex table_lock;

// Seconds on a clock that does not jump back at midnight.
double day_offset = 0;
// -1 means no reading has been taken yet.
double last_reading = -1;

// The backend clock wraps at 86400, so a reading more than 12 hours below the previous one counts
// as midnight passing. Example: last 86390, now 5; 5 < 43190, so the offset becomes 86400 and
// 86405 is returned.
double audio_now() {
    const double t = backend().clock_now();
    if (last_reading >= 0 && t < last_reading - 43200.0) day_offset += 86400.0;
    last_reading = t;
    return t + day_offset;
}

// Counts the mixing periods that began before t. At an output rate of 44,100, t = 1.0 gives
// floor(43.07) = 43.
int64_t period_index(double t) { return static_cast<int64_t>(std::floor(t * OUTPUT_RATE / PERIOD_FRAMES)); }

// A voice whose mixer is the clock: it takes whole periods of 1024 frames, as
// OpenAL's mixer does.
struct ClockVoice final : Voice {
    bool active = false;
    bool is_paused = false;
    bool loop = false;
    double started = 0;
    int64_t base = 0;

    // Frames mixed so far: the base plus whole periods crossed since started. A play begun
    // mid-period counts nothing until the next boundary, hence the lag of up to one period. A
    // paused voice returns its frozen base, and an inactive one returns 0.
    int64_t raw() const {
        if (!active) return 0;
        if (is_paused) return base;
        return base + std::max<int64_t>(0, period_index(audio_now()) - period_index(started)) * PERIOD_FRAMES;
    }
    // Nothing marks the end; it is worked out from the clock at each query.
    bool ended(int64_t length) const { return !loop && raw() >= length; }

    // Always restarts from frame 0, whatever state the voice was in.
    void start(bool looping) override {
        active = true;
        is_paused = false;
        loop = looping;
        base = 0;
        started = audio_now();
    }
    // Only the clock is restarted, so the time spent paused is not counted; base keeps the frames
    // played before the pause.
    void resume() override {
        if (!active || !is_paused) return;
        started = audio_now();
        is_paused = false;
    }
    // Freezes the progress so far in base.
    void pause() override {
        if (!active || is_paused) return;
        base = raw();
        is_paused = true;
    }
    void stop() override {
        active = false;
        is_paused = false;
        base = 0;
    }
    void set_gain(float) override {}
    // Folds progress so far into base before the flag changes, so the played frames are kept.
    void set_loop(bool looping) override {
        if (active && !is_paused) {
            base = raw();
            started = audio_now();
        }
        loop = looping;
    }
    // Both this and paused are false once a non-looping voice has passed its length, so start
    // treats such a voice as idle.
    bool playing(int64_t length) override { return active && !is_paused && !ended(length); }
    bool paused(int64_t length) override { return active && is_paused && !ended(length); }
    // A looping voice wraps: length 1000 and raw 2500 give 500. A non-looping voice past its end
    // reports 0.
    int64_t position(int64_t length) override {
        if (!active || length <= 0) return 0;
        const int64_t r = raw();
        if (loop) return r % length;
        return r < length ? r : 0;
    }
};

// Length is first the decoder's expected frames. For a song still decoding, decode_rest replaces
// it with the frames actually decoded once it finishes.
struct Sound {
    std::string name;
    bool sync = false;
    bool volume_cap = false;
    bool pause_cap = false;
    bool on_openal = false;
    int channels = 1;
    int64_t length = 0;  // frames at the output rate
    float gain = 1.0f;
    std::vector<std::unique_ptr<Voice>> voices;
    // Index of the voice started last; sound_position reads this one.
    size_t newest = 0;
    // OpenAL buffer ids in play order; the decoding thread appends to it.
    std::vector<unsigned> buffers;
    std::unique_ptr<OggDecoder> decoder;
    int64_t decoded = 0;
    std::thread worker;
    std::atomic<bool> cancel{false};
};

// Ordered by handle, which lets insert find the lowest free one in a single walk.
std::map<int32_t, std::unique_ptr<Sound>> open_sounds;

bool sim_on = false;
std::vector<SimSoundCall> sim_calls;
std::map<std::string, double> sim_files;

// Handle 0 never matches.
Sound* find(int32_t handle) {
    if (handle == 0) return nullptr;
    auto it = open_sounds.find(handle);
    return it == open_sounds.end() ? nullptr : it->second.get();
}

// Recorded only in simulation, stamped with the raw backend clock rather than audio_now.
void record(int32_t handle, SimSoundOp op, float volume = 0, const std::string& name = {}) {
    if (sim_on) sim_calls.push_back({backend().clock_now(), handle, op, volume, name});
}

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Comma-separated words, matched without regard to case after spaces and tabs are trimmed; unknown
// or empty words are ignored. " sync , Vol" sets sync and volume_cap.
void parse_caps(Sound& s, const std::string& caps) {
    std::string words = upper(caps);
    size_t pos = 0;
    while (pos <= words.size()) {
        size_t comma = words.find(',', pos);
        if (comma == std::string::npos) comma = words.size();
        std::string w = words.substr(pos, comma - pos);
        w.erase(0, w.find_first_not_of(" \t"));
        w.erase(w.find_last_not_of(" \t") + 1);
        if (w == "SYNC") s.sync = true;
        if (w == "VOL") s.volume_cap = true;
        if (w == "PAUSE") s.pause_cap = true;
        pos = comma + 1;
    }
}

// Backslashes become slashes, leading "./" pairs go, and letters are lowered: ".\Music\A.OGG"
// becomes "music/a.ogg".
std::string sim_file_key(const std::string& name) {
    std::string k = name;
    std::replace(k.begin(), k.end(), '\\', '/');
    while (k.rfind("./", 0) == 0) k.erase(0, 2);
    for (char& c : k) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return k;
}

// Caller holds table_lock. A buffer that cannot be made is dropped. Every existing voice gets the
// new buffer queued, so a playing voice runs on into it.
void add_buffer(Sound& s, const std::vector<int16_t>& frames) {
    if (!s.on_openal || frames.empty()) return;
    const unsigned b = openal_make_buffer(frames, s.channels);
    if (!b) return;
    s.buffers.push_back(b);
    for (auto& v : s.voices) openal_voice_append(*v, b);
}

// Runs on the sound's worker and stops early once cancel is set. Decoding happens outside the
// lock; only adding each chunk is locked.
void decode_rest(Sound* s) {
    try {
        std::vector<int16_t> frames;
        while (!s->cancel.load()) {
            frames.clear();
            const int64_t n = s->decoder->decode(CHUNK_FRAMES, frames);
            if (n <= 0) break;
            std::lock_guard<std::mutex> g(table_lock);
            s->decoded += n;
            add_buffer(*s, frames);
        }
    } catch (const std::exception&) {
        // Memory ran out: the song ends where its decoding stopped.
    }
    // Only this thread uses the decoder once the sound is open; what it
    // holds (the file, libvorbis's tables) goes as soon as it is done.
    s->decoder.reset();
    std::lock_guard<std::mutex> g(table_lock);
    // A cancelled sound is being destroyed, so its length is left alone.
    if (!s->cancel.load()) s->length = s->decoded;
}

// Caller holds table_lock. Walks the handles in order until a gap: with 1, 2 and 4 open, it
// returns 3.
int32_t insert(std::unique_ptr<Sound> s) {
    int32_t handle = 1;
    for (const auto& entry : open_sounds) {
        if (entry.first != handle) break;
        ++handle;
    }
    open_sounds[handle] = std::move(s);
    return handle;
}

// Stops the decoder and every voice and frees the OpenAL objects.
void destroy(std::unique_ptr<Sound> s) {
    // Cancel first so the worker leaves its loop after its current chunk. The join must happen
    // without the lock, which the worker needs for each chunk.
    s->cancel.store(true);
    if (s->worker.joinable()) s->worker.join();
    std::lock_guard<std::mutex> g(table_lock);
    for (auto& v : s->voices) v->stop();
    s->voices.clear();
    for (unsigned b : s->buffers) openal_delete_buffer(b);
    s->buffers.clear();
}

// The table is emptied under the lock but destroyed outside it, so that workers being joined can
// still take the lock.
void close_all() {
    std::map<int32_t, std::unique_ptr<Sound>> all;
    {
        std::lock_guard<std::mutex> g(table_lock);
        all.swap(open_sounds);
    }
    for (auto& entry : all) destroy(std::move(entry.second));
}

// An OpenAL voice is made over every buffer decoded so far. A failed voice is not added, and
// nullptr is returned.
Voice* new_voice(Sound& s) {
    std::unique_ptr<Voice> v;
    if (s.on_openal) {
        v = openal_make_voice(s.buffers, s.gain);
    } else {
        v = std::make_unique<ClockVoice>();
    }
    if (!v) return nullptr;
    s.voices.push_back(std::move(v));
    return s.voices.back().get();
}

// A sound without SYNC has a single voice. A paused voice resumes there; otherwise the voice
// starts from the beginning, even if it is already playing.
void start(Sound& s, bool loop) {
    if (!s.sync) {
        Voice* v = s.voices.empty() ? new_voice(s) : s.voices.front().get();
        if (!v) return;
        s.newest = 0;
        if (v->paused(s.length)) {
            // Looping can only be switched on here, so play on a paused looping sound keeps it
            // looping.
            if (loop) v->set_loop(true);
            v->resume();
        } else {
            v->start(loop);
        }
        return;
    }
    // An effect that may overlap itself: paused voices go on, otherwise one
    // more voice starts.
    bool resumed = false;
    // Every paused voice resumes together, and no new voice starts.
    for (auto& v : s.voices) {
        if (v->paused(s.length)) {
            if (loop) v->set_loop(true);
            v->resume();
            resumed = true;
        }
    }
    if (resumed) return;
    size_t index = s.voices.size();
    // Reuse the first voice that is neither playing nor paused.
    for (size_t i = 0; i < s.voices.size(); ++i) {
        if (!s.voices[i]->playing(s.length) && !s.voices[i]->paused(s.length)) {
            index = i;
            break;
        }
    }
    if (index == s.voices.size()) {
        if (s.voices.size() >= MAX_VOICES || !new_voice(s)) {
            if (s.voices.empty()) return;
            // Round robin after the newest: with 16 busy voices and newest at 15, voice 0
            // restarts.
            index = (s.newest + 1) % s.voices.size();
        }
    }
    s.newest = index;
    s.voices[index]->start(loop);
}

// Keeps the worker threads from outliving the table at process end.
struct CloseAtExit {
    // A static object, so this runs during static destruction at process exit.
    ~CloseAtExit() { close_all(); }
} close_at_exit;

// In simulation, a registered name opens without reading any file. Otherwise the head is decoded
// with no lock held, and only the insert and buffer steps are locked.
int32_t open_sound(const std::string& file, const std::string& caps) {
    auto s = std::make_unique<Sound>();
    s->name = file;
    parse_caps(*s, caps);
    {
        std::lock_guard<std::mutex> g(table_lock);
        if (sim_on) {
            auto it = sim_files.find(sim_file_key(file));
            if (it != sim_files.end()) {
                s->length = std::max<int64_t>(1, std::llround(it->second * OUTPUT_RATE));
                s->decoded = s->length;
                const int32_t h = insert(std::move(s));
                record(h, SimSoundOp::Open, 0, file);
                return h;
            }
        }
    }
    std::vector<unsigned char> bytes;
    if (!read_whole_file(resolve_path(file), bytes)) return 0;
    s->decoder = OggDecoder::open(std::move(bytes));
    if (!s->decoder) return 0;
    s->channels = s->decoder->channels();
    s->length = s->decoder->expected_frames();
    std::vector<int16_t> head;
    const int64_t got = s->decoder->decode(HEAD_FRAMES, head);
    if (got <= 0) return 0;
    s->decoded = got;
    // The background worker runs only if the head filled up and more is expected. A file shorter
    // than HEAD_FRAMES, or one that fell short of its expected length, keeps what came as its
    // length and drops its decoder.
    const bool more = got >= HEAD_FRAMES && got < s->length;
    if (!more) {
        s->length = got;
        s->decoder.reset();
    }

    std::lock_guard<std::mutex> g(table_lock);
    // Fixed for the sound's lifetime: a sound opened in simulation, or with no device open, always
    // runs on clock voices.
    s->on_openal = !sim_on && openal_device_open();
    if (s->on_openal) {
        add_buffer(*s, head);
        if (s->buffers.empty()) return 0;
    }
    Sound* raw = s.get();
    const int32_t h = insert(std::move(s));
    // The worker starts while table_lock is still held here, so its first chunk waits until
    // open_sound returns.
    if (more) {
        try {
            raw->worker = std::thread(decode_rest, raw);
        } catch (const std::system_error&) {
            // No thread for the rest of the song: it does not open. Its
            // voices are not made yet; only the first buffer exists.
            for (unsigned b : raw->buffers) openal_delete_buffer(b);
            open_sounds.erase(h);
            return 0;
        }
    }
    record(h, SimSoundOp::Open, 0, file);
    return h;
}

}  // namespace

// Wraps open_sound so that no exception leaves the call.
int32_t sound_open(const std::string& file, const std::string& caps) {
    try {
        return open_sound(file, caps);
    } catch (const std::exception&) {
        // Memory ran out, or no thread could be started for the rest of a
        // song; the sound did not open.
        return 0;
    }
}

void sound_play(int32_t handle) {
    std::lock_guard<std::mutex> g(table_lock);
    Sound* s = find(handle);
    if (!s) return;
    // The call is recorded even when starting makes no voice.
    record(handle, SimSoundOp::Play);
    start(*s, false);
}

void sound_loop(int32_t handle) {
    std::lock_guard<std::mutex> g(table_lock);
    Sound* s = find(handle);
    if (!s) return;
    record(handle, SimSoundOp::Loop);
    start(*s, true);
}

void sound_stop(int32_t handle) {
    std::lock_guard<std::mutex> g(table_lock);
    Sound* s = find(handle);
    if (!s) return;
    record(handle, SimSoundOp::Stop);
    for (auto& v : s->voices) v->stop();
}

void sound_pause(int32_t handle) {
    std::lock_guard<std::mutex> g(table_lock);
    Sound* s = find(handle);
    if (!s) return;
    record(handle, SimSoundOp::Pause);
    // Without the PAUSE word the call is recorded but has no effect.
    if (!s->pause_cap) return;
    for (auto& v : s->voices) {
        if (v->playing(s->length)) v->pause();
    }
}

void sound_set_volume(int32_t handle, float volume) {
    std::lock_guard<std::mutex> g(table_lock);
    Sound* s = find(handle);
    if (!s) return;
    record(handle, SimSoundOp::Volume, volume);
    // NaN is ignored and other values are clamped, so 1.5 becomes 1.0. The gain is kept for voices
    // made later; clock voices ignore it.
    if (!s->volume_cap || std::isnan(volume)) return;
    s->gain = std::clamp(volume, 0.0f, 1.0f);
    for (auto& v : s->voices) v->set_gain(s->gain);
}

int sound_is_playing(int32_t handle) {
    std::lock_guard<std::mutex> g(table_lock);
    Sound* s = find(handle);
    if (!s) return 0;
    for (auto& v : s->voices) {
        // Any single playing voice is enough.
        if (v->playing(s->length)) return -1;
    }
    return 0;
}

float sound_position(int32_t handle) {
    std::lock_guard<std::mutex> g(table_lock);
    Sound* s = find(handle);
    if (!s || s->voices.empty()) return 0.0f;
    // Only the newest voice is reported, even when older overlapping voices are still playing.
    const int64_t frames = s->voices[s->newest]->position(s->length);
    return static_cast<float>(static_cast<double>(frames) / OUTPUT_RATE);
}

void sound_close(int32_t handle) {
    std::unique_ptr<Sound> s;
    {
        std::lock_guard<std::mutex> g(table_lock);
        // Removed from the table under the lock and destroyed outside it, because destroy joins
        // the worker, which needs the lock.
        auto it = handle == 0 ? open_sounds.end() : open_sounds.find(handle);
        if (it == open_sounds.end()) return;
        record(handle, SimSoundOp::Close);
        s = std::move(it->second);
        open_sounds.erase(it);
    }
    destroy(std::move(s));
}

bool sound_system_start() {
    std::lock_guard<std::mutex> g(table_lock);
    // Opens the device only if it is not already open.
    return openal_device_open() || openal_open_device();
}

void sound_system_stop() {
    // Sounds are closed before the device that their buffers belong to.
    close_all();
    std::lock_guard<std::mutex> g(table_lock);
    openal_close_device();
}

bool sim_sound_begin() {
    // Every open sound is closed, whether real or simulated, before the mode changes. The midnight
    // tracking is reset so audio_now starts afresh.
    close_all();
    std::lock_guard<std::mutex> g(table_lock);
    const bool was = sim_on;
    sim_on = true;
    sim_calls.clear();
    sim_files.clear();
    day_offset = 0;
    last_reading = -1;
    return was;
}

void sim_sound_end(bool was_on) {
    close_all();
    std::lock_guard<std::mutex> g(table_lock);
    sim_on = was_on;
    sim_calls.clear();
    sim_files.clear();
    day_offset = 0;
    last_reading = -1;
}

bool sim_sound_active() {
    std::lock_guard<std::mutex> g(table_lock);
    return sim_on;
}

// Returns the record itself, without taking the lock.
const std::vector<SimSoundCall>& sim_sound_calls() { return sim_calls; }

std::vector<double> sim_sound_times(int32_t handle, SimSoundOp op) {
    std::lock_guard<std::mutex> g(table_lock);
    std::vector<double> times;
    for (const auto& c : sim_calls) {
        if (c.handle == handle && c.op == op) times.push_back(c.time);
    }
    return times;
}

void sim_sound_clear_calls() {
    std::lock_guard<std::mutex> g(table_lock);
    sim_calls.clear();
}

int32_t sim_sound_make(double seconds, const std::string& caps) {
    std::lock_guard<std::mutex> g(table_lock);
    // The negated test also turns away NaN.
    if (!sim_on || !(seconds > 0)) return 0;
    auto s = std::make_unique<Sound>();
    parse_caps(*s, caps);
    // At least one frame, however small the duration.
    s->length = std::max<int64_t>(1, std::llround(seconds * OUTPUT_RATE));
    s->decoded = s->length;
    const int32_t h = insert(std::move(s));
    record(h, SimSoundOp::Open);
    return h;
}

void sim_sound_add_file(const std::string& name, double seconds) {
    std::lock_guard<std::mutex> g(table_lock);
    // Non-positive durations are ignored; registering a key again replaces its duration.
    if (seconds > 0) sim_files[sim_file_key(name)] = seconds;
}

void sim_sound_wait_decoded(int32_t handle) {
    std::thread* worker = nullptr;
    {
        std::lock_guard<std::mutex> g(table_lock);
        Sound* s = find(handle);
        if (!s) return;
        worker = &s->worker;
    }
    // Outside the lock, which the decoder takes for every piece; only the
    // caller's own thread closes sounds, so the record stays.
    if (worker->joinable()) worker->join();
}
