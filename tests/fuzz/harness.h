// What the fuzz targets and the robustness tests share: the input format of
// the frame-script harness, the drawing surfaces a run needs, and the checks
// that every reader of outside data must pass. Nothing here depends on a test
// framework; a check gives "" when it holds and a description of the first
// broken rule otherwise, which the fuzz targets turn into a crash (so that
// libFuzzer keeps the input) and the tests into a failure.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/data_model.h"
#include "media/sim_backend.h"
#include "support/work_folder.h"

// ---------------------------------------------------------------------------
// Errors the game may report on bad data and then go on: illegal function
// call, overflow, subscript out of range, bad file number, input past end,
// invalid handle.
bool is_reported_data_error(int number);
// "" when every error is one of those.
std::string unexpected_errors(const std::vector<int>& errors);

// ---------------------------------------------------------------------------
// Drawing surfaces as the game's start-up leaves them: a 960 x 540 page that
// is visible and the destination, a blank hardware frame texture in
// textures(0), the 12-pixel font in fonts(2), the camera's view at (0, 0).
// False when the font cannot be loaded.
bool open_game_screen();
// Moves the camera's view so that its top left corner is at (left, top).
void place_camera(float left, float top);
// A hardware sprite sheet of `cells` cells of w x h pixels in images(number),
// filled with a pattern.
void register_pattern_sheet(int number, int w, int h, int cells);

// Frees every actor and quad slot.
void empty_tables();
// Field by field: the record has padding that a byte comparison would see.
bool same_actor(const Actor& a, const Actor& b);

// ---------------------------------------------------------------------------
// The frame-script harness. An input is 8 control bytes, then items
// separated by line feeds. Item 0 runs on one actor through every mode of
// the interpreter and is drawn; items 1 on fill the script table's cells of
// kinds, actions and frames 0 to 3 in the order of script_cell, which starts
// at scripts(1, 1, 1). Then one actor is spawned and the world is stepped:
//   byte 0  spawned kind, 1 to 3 (0 gives 1)
//   byte 1  spawned action, 1, 2, 3, 0 (0 gives 1)
//   byte 2  facing 1 or 2; bit 7 places a second actor of kind 1
//   byte 3  update steps, 0 to 15
//   byte 4  tempo, from a table of ordinary and odd tempos; bit 7 fills
//           slots 2 to 100 with actors like the spawned one, each in frame 1
//           of its action, before the steps
//   byte 5  sprite sheet cell sizes; bit 7 gives odd ones (0, negative, huge)
//   byte 6  item 0's actor: state; bit 7 attaches a quad
//   byte 7  camera position and item 0's actor's frame
constexpr size_t SCRIPT_CASE_CONTROL_BYTES = 8;
constexpr size_t SCRIPT_CASE_CELLS = 64;

struct ScriptCase {
    std::array<uint8_t, SCRIPT_CASE_CONTROL_BYTES> control{};
    std::vector<std::string> items;
};

ScriptCase decode_script_case(const uint8_t* data, size_t size);
std::string encode_script_case(const ScriptCase& c);
// Kind, action and frame of item n (1 to 64).
std::array<int, 3> script_cell(size_t item);

// The interpreter and the drawing on one actor and one script: modes the
// interpreter does not know change nothing, the header pass keeps nothing
// between calls, a slot is freed only as a wholly cleared record, the box
// lists are re-created to their counts, and drawing leaves the actor alone.
// Needs open_game_screen.
std::string check_script_on_actor(const Actor& before, const std::string& script);
// One world step: lists, actors, camera and a drawn frame; the active lists
// stay within their tables.
std::string step_world();
// The whole harness on one input, in a fresh simulated machine.
std::string run_script_case(const uint8_t* data, size_t size);

// ---------------------------------------------------------------------------
// Text files: a file of these bytes, read item by item, gives the items of
// the format's rules and then the end of the file (error 62); read number by
// number it reaches the end too, one byte or more per number, every value a
// 32-bit float. Needs a simulated machine and a work folder.
std::string check_item_and_number_readers(const std::string& bytes);

// The progress file: "comp.dat" of these bytes reads into 101 finite values
// with only data errors reported, and after one save the file is stable:
// reading it and saving again writes the same text.
std::string check_progress_round_trip(const std::string& bytes);

// ---------------------------------------------------------------------------
// A simulated machine for one input that leaves nothing behind: the game's
// state is reset when the input is done (and before the first), so that no
// input leaks into the next and the leak check sees every image, font and
// file freed. One reset per input, not two as a SimScope would do: resetting
// the million-entry script table is most of the cost of a short input.
struct FuzzRun {
    SimBackend sim;
    Backend* previous;
    bool previous_sim_sound;
    FuzzRun();
    ~FuzzRun();
    FuzzRun(const FuzzRun&) = delete;
    FuzzRun& operator=(const FuzzRun&) = delete;
};

// Fuzz targets run in a fresh folder of their own, made the current folder
// for the whole process and removed at its end. Called from
// LLVMFuzzerInitialize, before libFuzzer reads its arguments: the paths among
// them (inputs, corpora, the findings prefix) are made absolute first, so
// that they keep naming what the user meant.
void enter_fuzz_folder(int* argc, char*** argv);
// Prints the broken rule and aborts, so that libFuzzer saves the input.
void fail_on(const std::string& broken);
