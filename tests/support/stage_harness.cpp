/*
 * Sets up game state and simulated media for stage tests: a temporary working folder, the screen
 * page, scripts, effects and music files, and controls for keys, update steps and music time.
 * Music time moves through the simulated backend's clock to the middle of a 1024-frame period at
 * 44100 Hz.
 */
#include "support/stage_harness.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "core/data_model.h"
#include "core/frame_pacing.h"
#include "media/backend.h"
#include "media/images.h"
#include "media/keyboard.h"
#include "media/sim_backend.h"
#include "media/sim_sound.h"
#include "media/sound.h"

namespace {

constexpr double OUTPUT_RATE = 44100.0;
constexpr double PERIOD_FRAMES = 1024.0;

// What the current test has asked for, so that a music file can be taken
// away again (the simulated audio only adds files).
std::map<std::string, double> music_files;
int effect_count = 0;
double effect_seconds = 0;
double last_music_seconds = 0;

SimBackend& sim() { return static_cast<SimBackend&>(backend()); }

// Period holding time t: 0.05 s gives floor(2205 / 1024) = 2.
int64_t period_index(double t) { return static_cast<int64_t>(std::floor(t * OUTPUT_RATE / PERIOD_FRAMES)); }

// The simulated time at which the music stream last started from its start.
double music_started_at() {
    double started = -1;
    const int32_t handle = to_long(music_handle);
    for (const SimSoundCall& c : sim_sound_calls()) {
        if (c.handle != handle) continue;
        // The last Play or Loop of the current music handle wins; an Open of that handle resets to
        // -1, so -1 means not started since it was opened.
        if (c.op == SimSoundOp::Open) started = -1;  // a handle number taken again
        if (c.op == SimSoundOp::Play || c.op == SimSoundOp::Loop) started = c.time;
    }
    return started;
}

}  // namespace

TempFolder::TempFolder() {
    std::filesystem::create_directories(TARVEL_BINARY_DIR "/test_folders");
    std::string pattern = TARVEL_BINARY_DIR "/test_folders/stages_XXXXXX";
    char* made = mkdtemp(pattern.data());
    path = made ? made : "";
    previous = std::filesystem::current_path().string();
    std::filesystem::create_directories(path + "/tarvel");
    // Relative paths such as ./tarvel/op.ogg then land in this folder; the destructor goes back to
    // the previous folder before removing it.
    std::filesystem::current_path(path);
    music_files.clear();
    effect_count = 0;
}

TempFolder::~TempFolder() {
    std::filesystem::current_path(previous);
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

void make_screen_page() {
    screen.width = 960;
    screen.height = 540;
    screen.depth = 32;
    screen_image = new_image(960, 540, 32);
    set_screen(screen_image);
    set_dest_image(screen_image);
}

void write_holding_scripts() {
    for (int kind = 1; kind <= 12; kind++) {
        for (int action = 0; action <= 60; action++) scripts(kind, action, 1) = "fdt1000fn";
    }
}

void load_test_effects(int count, double seconds) {
    effect_count = count;
    effect_seconds = seconds;
    for (int n = 1; n <= count; n++) sounds(n) = to_single(sim_sound_make(seconds, "SYNC"));
}

void provide_music(const std::string& file, double seconds) {
    music_files[file] = seconds;
    // The latest file provided sets the length that music_length and finish_music use.
    last_music_seconds = seconds;
    sim_sound_add_file(file, seconds);
}

void remove_music(const std::string& file) {
    music_files.erase(file);
    // Start the simulated audio afresh with every file but this one; the
    // effects are made again, and any open stream is gone.
    sim_sound_begin();
    for (const auto& [name, seconds] : music_files) sim_sound_add_file(name, seconds);
    load_test_effects(effect_count, effect_seconds);
}

void provide_all_music(double seconds) {
    for (const char* file : {"./tarvel/op.ogg", "./tarvel/tarvel1.ogg", "./tarvel/tarvel2.ogg", "./tarvel/tarvel1h.ogg",
                             "./tarvel/tarvel2h.ogg"}) {
        provide_music(file, seconds);
    }
}

void set_music_position(double seconds) {
    const double started = music_started_at();
    if (started < 0) return;
    // The middle of the mixing period that holds the wanted position.
    const int64_t periods = static_cast<int64_t>(std::floor(seconds * OUTPUT_RATE / PERIOD_FRAMES + 1e-9));
    sim().now = (static_cast<double>(period_index(started) + periods) + 0.5) * PERIOD_FRAMES / OUTPUT_RATE;
}

double music_length() { return last_music_seconds; }

void finish_music() { set_music_position(last_music_seconds + 0.1); }

std::string music_file() {
    std::string name;
    const int32_t handle = to_long(music_handle);
    if (handle == 0) return name;
    for (const SimSoundCall& c : sim_sound_calls()) {
        // The last Open of the handle names the file, since handle numbers can be taken again.
        if (c.handle == handle && c.op == SimSoundOp::Open) name = c.name;
    }
    return name;
}

bool effect_playing(int number) { return sound_is_playing(to_long(sounds(number))) != 0; }

int effect_play_count(int number) {
    const int32_t handle = to_long(sounds(number));
    return static_cast<int>(sim_sound_times(handle, SimSoundOp::Play).size() +
                            sim_sound_times(handle, SimSoundOp::Loop).size());
}

void place_script_actors(int kind) {
    scene.phase = 1;
    scene.scene_code = -3;
    beat.bpm = 120;
    // Slots 2 to 100 all take the same pose at (480, 540), the bottom middle of the 960 x 540
    // page; slot 1 is left as it is.
    for (int slot = 2; slot <= 100; ++slot) {
        Actor& a = actors(slot);
        a.kind = static_cast<int16_t>(kind);
        a.action = 1;
        a.frame = 1;
        a.facing = 2;
        a.pos_x = 480;
        a.pos_y = 540;
    }
}

void update_step() {
    frame_period = 0.016;
    game_clock += 0.016;
    run_update_steps();
}

void key_down(int code) { queue_scan_code(code); }
// A release is sent as the key's scan code plus 128.
void key_up(int code) { queue_scan_code(code + 128); }

// A step is a quarter of a beat of 60 / bpm seconds, and the position is its middle: step 3 at 120
// bpm gives 3.5 * 0.125 = 0.4375 s.
void set_beat_step(int step, int bpm) { set_music_position((step + 0.5) * 60.0 / (bpm * 4.0)); }
