/*
 * Defines every shared table, record and scalar the header declares, and the two-stage reset that
 * returns the game to its start values. reset_shared_state zeroes the shared data in place.
 * Modules with private state add a function through register_state_reset, and reset_all_state runs
 * the shared reset first, then each registered function in the order it was added.
 */
#include "core/data_model.h"

#include <vector>

Table<float, 0, 127> keys;
Table<ImageEntry, 0, 100> images;
Table<Texture, 0, 100> textures;
Table<float, 0, 100> sounds;
Table<Quad, 0, 100> quads;
Table<float, 0, 101> active_quads;
Table<Actor, 0, 100> actors;
Table<float, 0, 101> active_actors;
Table<Actor, 0, 100> actors_b;
Table<Actor, 0, 100> actors_c;
Table<float, 0, 101> active_actors_b;
Table<float, 0, 101> active_actors_c;
Table2<float, 12, 200> charts;
Table<float, 0, 100> progress;
Table3<std::string, 100, 100, 100> scripts;
DynTable<Box> boxes_a;
DynTable<Box> boxes_b;
float box_count_a = 0;
float box_count_b = 0;
Table<int32_t, 0, 5> fonts;

BeatState beat;
Camera camera;
SceneState scene;
ControlState controls;
ScreenInfo screen;

double game_clock = 0;
double real_clock = 0;
double frame_period = 0;
float music_handle = 0;
double global_scale = 0;
int32_t screen_image = 0;
uint32_t col_black = 0;
uint32_t col_red = 0;
uint32_t col_white = 0;
int16_t quad_last = 0;
int16_t active_quad_count = 0;

void reset_shared_state() {
    keys.clear();
    images.clear();
    textures.clear();
    sounds.clear();
    quads.clear();
    active_quads.clear();
    actors.clear();
    active_actors.clear();
    actors_b.clear();
    actors_c.clear();
    active_actors_b.clear();
    active_actors_c.clear();
    charts.clear();
    progress.clear();
    scripts.clear();
    boxes_a.redim(1);
    boxes_b.redim(1);
    box_count_a = 0;
    box_count_b = 0;
    fonts.clear();
    clear_record(beat);
    clear_record(camera);
    clear_record(scene);
    clear_record(controls);
    clear_record(screen);
    game_clock = 0;
    real_clock = 0;
    frame_period = 0;
    music_handle = 0;
    global_scale = 0;
    screen_image = 0;
    col_black = col_red = col_white = 0;
    quad_last = 0;
    active_quad_count = 0;
}

// A function-local static is built on first use, so a module that registers from its own static
// initialiser, as the sprite drawing and pacing files do, finds the list ready whatever order the
// files are initialised in.
static std::vector<StateReset>& resets() {
    static std::vector<StateReset> list;
    return list;
}

void register_state_reset(StateReset fn) { resets().push_back(fn); }

void reset_all_state() {
    reset_shared_state();
    for (StateReset fn : resets()) fn();
}
