// The game's shared state: fixed tables of plain records, single records and
// scalars, all global, all used on the program thread only.
#pragma once

#include <cstdint>
#include <string>

#include "core/numeric.h"

struct Actor {
    int16_t on_ground = 0;
    int16_t kind = 0;
    int16_t state = 0;
    int16_t frame = 0;
    int16_t action = 0;
    int16_t home_action = 0;
    int16_t hit_action = 0;
    int16_t cue_action = 0;
    int16_t wrong_action = 0;
    int16_t miss_action = 0;
    int16_t next_action = 0;
    double frame_duration = 0;
    double pos_x = 0;
    double spawn_x = 0;
    double pos_y = 0;
    double spawn_y = 0;
    double frame_start = 0;
    double action_start = 0;
    double vel_x = 0;
    double vel_y = 0;
    int16_t layer = 0;
    int16_t body_width = 0;
    int16_t body_height = 0;
    int16_t facing = 0;
    int16_t blink_count = 0;
    int16_t attached_quad = 0;
    int16_t tag = 0;
    int16_t return_action = 0;
};

struct Quad {
    int16_t kind = 0;
    float cur_x = 0, cur_y = 0;
    float corner_x[5] = {};  // corners 1 to 4; element 0 unused
    float corner_y[5] = {};
    float prev_x = 0, prev_y = 0;
    float move_dx = 0, move_dy = 0;
    int16_t slot = 0;
    int16_t box_width = 0, box_height = 0, box_left = 0, box_top = 0;
    int16_t moved = 0;
    int16_t param = 0;
};

struct Box {
    int16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

struct BeatState {
    int16_t prev_beat_step = 0;
    int16_t beat_step = 0;
    int16_t next_cue_step = 0;
    int16_t response_step = 0;
    int16_t cue_sound = 0;
    int16_t wrong_sound = 0;
    int16_t hit_sound = 0;
    int16_t cue_index = 0;
    int16_t section_end = 0;
    int16_t response_interval = 0;
    int16_t bpm = 0;
    int16_t hit_state = 0;
    int16_t preview_response_step = 0;
    float hits = 0;
    float guide_cue_count = 0;
    int16_t response_total = 0;
};

struct Camera {
    float left = 0, right = 0, top = 0, bottom = 0;
    float width = 0, height = 0;
    int16_t clamp_min_x = 0, clamp_max_x = 0, clamp_min_y = 0, clamp_max_y = 0;
    int16_t follow_mode = 0;
    int16_t target_x = 0, target_y = 0;
    float glide_speed = 0;
    int16_t custom_limits = 0;
    int16_t limit_left = 0, limit_right = 0, limit_top = 0, limit_bottom = 0;
};

struct SceneState {
    int8_t map_cursor = 0;
    int8_t scene_code = 0;
    int8_t prev_scene_code = 0;
    int16_t phase = 0;
    int16_t world_width = 0, world_height = 0;
    int16_t play_mode = 0;
    int16_t auto_play = 0;
};

struct ControlState {
    int16_t menu_command = 0;
};

struct ScreenInfo {
    int16_t width = 0, height = 0, depth = 0;
};

// One record of the image table; 267 bytes on disk (see image_table_file).
struct ImageEntry {
    int16_t cell_width = 0;
    int16_t cell_height = 0;
    int32_t handle = 0;
    FixedText<259> file_name;
};
constexpr size_t IMAGE_ENTRY_BYTES = 267;

struct Texture {
    int16_t width = 0, height = 0;
    int32_t handle = 0;
    void* mem = nullptr;
    int16_t setting_1 = 0, setting_2 = 0, setting_3 = 0, setting_4 = 0;
};

// Shared tables.
extern Table<float, 0, 127> keys;
extern Table<ImageEntry, 0, 100> images;
extern Table<Texture, 0, 100> textures;
extern Table<float, 0, 100> sounds;
extern Table<Quad, 0, 100> quads;
extern Table<float, 0, 101> active_quads;
extern Table<Actor, 0, 100> actors;
extern Table<float, 0, 101> active_actors;
extern Table<Actor, 0, 100> actors_b;
extern Table<Actor, 0, 100> actors_c;
extern Table<float, 0, 101> active_actors_b;
extern Table<float, 0, 101> active_actors_c;
extern Table2<float, 12, 200> charts;
extern Table<float, 0, 100> progress;
extern Table3<std::string, 100, 100, 100> scripts;
extern DynTable<Box> boxes_a;
extern DynTable<Box> boxes_b;
extern float box_count_a;
extern float box_count_b;
extern Table<int32_t, 0, 5> fonts;

// Single records.
extern BeatState beat;
extern Camera camera;
extern SceneState scene;
extern ControlState controls;
extern ScreenInfo screen;

// Shared scalars.
extern double game_clock;
extern double real_clock;
extern double frame_period;
extern float music_handle;
extern double global_scale;
extern int32_t screen_image;
extern uint32_t col_black;
extern uint32_t col_red;
extern uint32_t col_white;
extern int16_t quad_last;
extern int16_t active_quad_count;

// Clears one record in place: every field 0, every text blanks.
template <typename T>
void clear_record(T& r) { r = T{}; }

// Puts every shared table, record and scalar back to its program-start value
// (zero-filled). Module-private state registers its own reset below.
void reset_shared_state();

// Modules with state of their own (pacing, input timers, ...) register a
// reset here so that reset_all_state brings the whole game back to its
// program-start value.
using StateReset = void (*)();
void register_state_reset(StateReset fn);
void reset_all_state();
