// Helpers for running the stages under the simulated backend: throw-away
// folders, tiny frame scripts, simulated effects and music, and update steps
// driven the way the fixed-step loop drives them.
#pragma once

#include <cstdint>
#include <string>

// Makes a fresh empty folder the current one for the life of the object, so
// that "comp.dat" and the music files of a test land there.
struct TempFolder {
    std::string path;
    std::string previous;
    TempFolder();
    ~TempFolder();
};

// The 960 x 540 screen page as start-up makes it: the visible page and the
// drawing destination, with the screen record filled in.
void make_screen_page();

// Frame 1 of every action 0 to 60 of every kind 1 to 12 holds for ever: no
// follow-up, no state, no commands. Actors then stay in whatever action the
// game last gave them, which the tests read back.
void write_holding_scripts();

// Effects 1 to count become sounds of the given length (sounds(n) handles).
void load_test_effects(int count, double seconds);
// Makes the music file (as the game names it) openable, of the given length.
void provide_music(const std::string& file, double seconds);
// Makes the music file unopenable again.
void remove_music(const std::string& file);
// The game's five music files, each of the given length.
void provide_all_music(double seconds);

// Play position of the music stream, in seconds. The sim keeps it until the
// next call; a position at or past the end ends the stream.
void set_music_position(double seconds);
double music_length();
// Moves the music past its end: the stream stops playing.
void finish_music();
// The file the current music stream was opened from ("" without one).
std::string music_file();
// True when the effect is playing.
bool effect_playing(int number);
// How often the effect has been started (play or loop) so far.
int effect_play_count(int number);

// Idle scene logic (the result screen of scene -3 is up, 120 bpm) and
// actors of `kind` in slots 2 to 100, each in frame 1 of action 1, facing
// right at (480, 540): the frame scripts of kind `kind`, action 1, are then
// all that an update step runs.
void place_script_actors(int kind);

// One update step as the fixed-step loop runs it, with the game clock 0.016 s
// further on.
void update_step();
// Queues a key going down or up.
void key_down(int code);
void key_up(int code);
// Puts the beat step (120 bpm unless given) by setting the music position to
// the middle of that beat step.
void set_beat_step(int step, int bpm = 120);
