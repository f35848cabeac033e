/*
 * Runs the shared fuzz checks; each drives the game's readers, frame-script interpreter or drawing
 * on a simulated machine and returns "" or a description of the first broken rule. Error
 * bookkeeping reads the SimBackend's error list through backend(): a caller takes error_count()
 * before a step and errors_since() after it to see what that step reported. run_script_case
 * decodes an input, builds the screen, sprite sheets, sounds and script table, checks item 0 on a
 * lone actor, then spawns actors and steps the world. FuzzRun scopes one input to the simulated
 * machine, and enter_fuzz_folder must run first so the files the checks write land in a private
 * temporary folder.
 */
#include "fuzz/harness.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <tuple>

#include "actors/actor_table.h"
#include "actors/camera.h"
#include "actors/frame_drawing.h"
#include "actors/frame_script.h"
#include "actors/quads.h"
#include "actors/sprite_drawing.h"
#include "core/numeric.h"
#include "core/progress_file.h"
#include "media/backend.h"
#include "media/display.h"
#include "media/files.h"
#include "media/images.h"
#include "media/keyboard.h"
#include "media/sim_sound.h"
#include "media/sim_backend.h"
#include "media/text.h"
#include "support/content_files.h"

namespace fs = std::filesystem;

namespace {

// An absolute path, so it still resolves after enter_fuzz_folder changes the current folder.
const char* const SCREEN_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf";

// Null when the installed backend is not a SimBackend; error_count and errors_since then report no
// errors.
SimBackend* simulated_machine() { return dynamic_cast<SimBackend*>(&backend()); }

// The errors reported since `from`.
std::vector<int> errors_since(size_t from) {
    const SimBackend* sim = simulated_machine();
    // A snapshot at or past the current count gives nothing: taken at 3 errors with still 3
    // reported, the result is empty.
    if (!sim || from >= sim->errors.size()) return {};
    return std::vector<int>(sim->errors.begin() + static_cast<long>(from), sim->errors.end());
}

size_t error_count() {
    const SimBackend* sim = simulated_machine();
    return sim ? sim->errors.size() : 0;
}

// Quotes at most the first 200 bytes, escaping every byte outside printable ASCII plus the quote
// and backslash, so a line feed shows as \x0a; longer inputs end with "...".
std::string printable(const std::string& bytes) {
    std::string out = "\"";
    for (unsigned char c : bytes.substr(0, 200)) {
        if (c >= 32 && c < 127 && c != '"' && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out + (bytes.size() > 200 ? "\"..." : "\"");
}

}  // namespace

bool is_reported_data_error(int number) {
    return number == 5 || number == 6 || number == 9 || number == 52 || number == 62 || number == 258;
}

// Stops at the first error outside the allowed set, so the message names only that one.
std::string unexpected_errors(const std::vector<int>& errors) {
    for (int e : errors)
        if (!is_reported_data_error(e)) return "unexpected error " + std::to_string(e);
    return "";
}

// ---------------------------------------------------------------------------

bool open_game_screen() {
    screen.width = 960;
    screen.height = 540;
    screen.depth = 32;
    global_scale = 1.0;
    // The page must be both the visible screen and the drawing destination before the frame
    // texture is copied and the camera placed.
    screen_image = new_image(960, 540, 32);
    set_screen(screen_image);
    set_dest_image(screen_image);
    const int32_t blank = new_image(960, 540, 32);
    // The soft blank page is freed right after the hardware copy, so the leak check sees only the
    // texture.
    textures(0).handle = copy_image(blank, IMAGE_HARDWARE);
    free_image(blank);
    set_display_order(2, 1, 0, 0);
    fonts(2) = load_font(SCREEN_FONT, 12, "monospace,bold");
    camera.width = 960;
    camera.height = 540;
    place_camera(0, 0);
    // load_font gives -1 when a font cannot be loaded, so only a positive handle counts as
    // success.
    return fonts(2) > 0;
}

void place_camera(float left, float top) {
    camera.left = left;
    camera.top = top;
    // Right and bottom are inclusive: left 0 with width 960 gives right 959.
    camera.right = left + camera.width - 1;
    camera.bottom = top + camera.height - 1;
}

void register_pattern_sheet(int number, int w, int h, int cells) {
    const int32_t soft = new_image(w * cells, h, 32);
    // The platform offers no pixel store; the harness writes its own picture.
    uint32_t* p = const_cast<uint32_t*>(image_pixels(soft));
    // Rows are w * cells pixels wide; each pixel is opaque with x * 7 + y in its low bits, so (x
    // 2, y 1) holds 0xFF00000F.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * cells; ++x) p[static_cast<size_t>(y) * w * cells + x] = 0xFF000000u | static_cast<uint32_t>(x * 7 + y);
    images(number).handle = copy_image(soft, IMAGE_HARDWARE);
    free_image(soft);
    images(number).cell_width = static_cast<int16_t>(w);
    images(number).cell_height = static_cast<int16_t>(h);
}

void empty_tables() {
    // Slots 0 to 100 inclusive; at() throws if a table is shorter.
    for (long n = 0; n <= 100; ++n) {
        actors.at(n) = Actor{};
        quads.at(n) = Quad{};
    }
    quad_last = 0;
}

bool same_actor(const Actor& a, const Actor& b) {
    auto fields = [](const Actor& x) {
        return std::tuple(x.on_ground, x.kind, x.state, x.frame, x.action, x.home_action, x.hit_action, x.cue_action,
                          x.wrong_action, x.miss_action, x.next_action, x.frame_duration, x.pos_x, x.spawn_x, x.pos_y,
                          x.spawn_y, x.frame_start, x.action_start, x.vel_x, x.vel_y, x.layer, x.body_width,
                          x.body_height, x.facing, x.blink_count, x.attached_quad, x.tag, x.return_action);
    };
    // Tuples compare field by field in the listed order; a field left out of the list is never
    // compared.
    return fields(a) == fields(b);
}

// ---------------------------------------------------------------------------
// The frame-script harness.

ScriptCase decode_script_case(const uint8_t* data, size_t size) {
    ScriptCase c;
    // An input shorter than 8 bytes leaves the remaining control bytes at 0.
    const size_t head = std::min(size, SCRIPT_CASE_CONTROL_BYTES);
    std::copy(data, data + head, c.control.begin());
    const std::string rest(reinterpret_cast<const char*>(data) + head, size - head);
    size_t start = 0;
    // Keeps at most 65 items, item 0 and the 64 cells; the 65th ends at its line feed and any
    // later text is dropped. An empty remainder still gives one empty item 0.
    while (c.items.size() <= SCRIPT_CASE_CELLS) {
        const size_t end = rest.find('\n', start);
        c.items.push_back(rest.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return c;
}

// Inverse of decode_script_case for items without line feeds; all 8 control bytes are written, so
// a short input comes back padded with zeros.
std::string encode_script_case(const ScriptCase& c) {
    std::string bytes(c.control.begin(), c.control.end());
    for (size_t i = 0; i < c.items.size(); ++i) bytes += (i ? "\n" : "") + c.items[i];
    return bytes;
}

std::array<int, 3> script_cell(size_t item) {
    // 1, 2, 3, 0 in each place: the first item is scripts(1, 1, 1), the
    // 64th scripts(0, 0, 0).
    const size_t n = item - 1;
    // Maps 0, 1, 2, 3 to 1, 2, 3, 0; item 5 (n 4) gives (1, 2, 1). Item 0 must not be passed, as n
    // would wrap.
    auto place = [](size_t v) { return static_cast<int>((v % 4 + 1) % 4); };
    return {place(n / 16), place(n / 4), place(n)};
}

std::string check_script_on_actor(const Actor& before, const std::string& script) {
    Actor actor = before;
    // Each of these modes runs on a copy, and the copy must still equal the original afterwards.
    for (float odd : {0.0f, 5.0f, 80.0f, -1.0f, 1.5f}) run_frame_script(actor, script, odd);
    if (!same_actor(before, actor)) return "a mode the interpreter does not know changed the actor";

    // Each pass with a whole budget, as the first frames of an update step
    // get it: how much of a header is read depends on what is left.
    Actor again = actor;
    // Both passes start with the same budget; without the resets the second would start with less
    // and could read less of the header.
    reset_step_budget();
    run_frame_script(actor, script, 1);
    reset_step_budget();
    run_frame_script(again, script, 1);
    if (!same_actor(actor, again)) return "two header passes gave different records";
    // Only a header that sets state 10 frees the slot, and it leaves a
    // wholly cleared record.
    if (before.kind != 0 && actor.kind == 0 && !same_actor(actor, Actor{}))
        return "a freed slot kept part of its record";

    // Each mode starts from the original actor and a full budget. The expected high bound is at
    // least 1 because elements 0 and 1 always exist: a count of 0 expects hi() 1.
    for (float mode : {1.0f, 2.0f, 3.0f, 4.0f, 81.0f}) {
        Actor a = before;
        reset_step_budget();
        run_frame_script(a, script, mode);
        // The box lists are re-created with elements 0 and 1 and grow to
        // their count.
        if (mode == 2 && boxes_a.hi() != std::max(1L, static_cast<long>(box_count_a)))
            return "box list A does not match its count";
        if (mode == 3 && boxes_b.hi() != std::max(1L, static_cast<long>(box_count_b)))
            return "box list B does not match its count";
    }
    const Actor drawn = before;
    draw_actor_frame(drawn, script);
    if (!same_actor(drawn, before)) return "drawing changed the actor";
    return "";
}

std::string step_world() {
    // The clock advances before the budget reset and list rebuild of this step.
    game_clock += 0.016;
    reset_step_budget();
    rebuild_active_lists();
    advance_all_actors();
    update_camera();
    draw_frame();
    // The lists stay within their tables and end with 0.
    long listed = 0;
    while (listed <= 100 && active_actors.at(listed + 1) != 0) ++listed;
    // Counts entries from index 1 up to the first 0; 101 non-zero entries in a row means no
    // terminator was found.
    if (listed > 100) return "the active actor list has no end";
    return "";
}

std::string run_script_case(const uint8_t* data, size_t size) {
    // Built first, so the screen, sheets and every later call go to the simulated machine and are
    // reset when the run ends.
    FuzzRun s;
    if (!open_game_screen()) return std::string("the screen font ") + SCREEN_FONT + " did not load";
    const ScriptCase c = decode_script_case(data, size);
    const auto& k = c.control;

    // Sheets for the image numbers a script names, with the cell sizes a
    // replaced image table may give.
    for (int n = 1; n <= 12; ++n) {
        // Sizes run 8 to 47: k[5] 0 with n 1 gives 13 x 19 cells, 2 of them.
        int w = 8 + (k[5] * 7 + n * 5) % 40, h = 8 + (k[5] * 3 + n * 11) % 40;
        register_pattern_sheet(n, w, h, 1 + n % 4);
        // Overwrites the table's cell sizes after the sheet is built; k[5] 128 with n 1 picks
        // index 3 for width (1) and index 1 for height (-1).
        if (k[5] & 0x80) {
            const int16_t odd[] = {0, -1, -300, 1, 32767, -32768};
            images(n).cell_width = odd[(k[5] + n) % 6];
            images(n).cell_height = odd[(k[5] / 3 + n) % 6];
        }
    }
    // Silent effects, so that the scripts' sound commands play something.
    for (int n = 1; n <= 100; ++n) sounds(n) = to_single(sim_sound_make(0.5, "SYNC"));
    // From 1: item 0 is not stored but checked on its own below.
    for (size_t i = 1; i < c.items.size(); ++i) {
        const auto [kind, action, frame] = script_cell(i);
        scripts(kind, action, frame) = c.items[i];
    }
    const float tempos[] = {120, 240, 60, 0, 1, 32767, -60, 90};
    // Bit 7 of k[4] cannot affect the pick, since 128 % 8 is 0.
    beat.bpm = to_integer(tempos[k[4] % 8]);
    game_clock = 100;
    // Low nibble picks the column, high nibble the row: k[7] 0x23 gives left -125, top -150.
    place_camera(static_cast<float>(k[7] % 16) * 25 - 200, static_cast<float>(k[7] / 16) * 25 - 200);

    Actor one;
    one.kind = static_cast<int16_t>(k[0] % 3 + 1);
    // k[1] 0 gives action 1, 3 gives action 0.
    one.action = static_cast<int16_t>((k[1] + 1) % 4);
    one.facing = static_cast<int16_t>(1 + k[2] % 2);
    one.state = static_cast<int16_t>(k[6] % 12);
    one.frame = static_cast<int16_t>(k[7] % 4);
    one.pos_x = k[7] * 4;
    one.pos_y = k[6] * 2;
    // The action started 0, 0.05 or 0.1 seconds before the clock.
    one.action_start = game_clock - (k[3] % 3) * 0.05;
    // Quads 0 to 7 only with bit 7 set; otherwise no quad.
    one.attached_quad = static_cast<int16_t>(k[6] & 0x80 ? k[6] % 8 : 0);
    // Layers -1 to 5.
    one.layer = static_cast<int16_t>(k[5] % 7 - 1);
    // An empty item 0 skips the lone-actor check.
    if (!c.items.empty() && !c.items[0].empty()) {
        const std::string broken = check_script_on_actor(one, c.items[0]);
        if (!broken.empty()) return broken;
    }

    reset_step_budget();
    spawn_actor(one.kind, 480, 300, one.facing, one.action, 0);
    if (k[2] & 0x80) spawn_actor(1, 200, 400, 1, 1, 0);
    // A crowd: every actor enters its frames in every step, and wherever
    // actor 1 leads the camera some of them are drawn.
    if (k[4] & 0x80) {
        // Overwrites slots 2 to 100 in place after spawning; positions spread by multiplication:
        // slot 2 sits at (-806, -494).
        for (long slot = 2; slot <= 100; ++slot) {
            Actor& a = actors.at(slot);
            a = Actor{};
            a.kind = one.kind;
            a.action = one.action;
            a.frame = 1;
            a.facing = one.facing;
            a.layer = 1;
            a.pos_x = -1000 + slot * 97 % 2000;
            a.pos_y = -600 + slot * 53 % 1200;
            a.frame_start = game_clock;
        }
    }
    // k[3] % 16 steps; 0 runs none.
    for (int step = k[3] % 16; step > 0; --step) {
        const std::string broken = step_world();
        if (!broken.empty()) return broken;
    }
    // Covers every error of the run, the lone-actor check included.
    return unexpected_errors(s.sim.errors);
}

// ---------------------------------------------------------------------------

std::string check_item_and_number_readers(const std::string& bytes) {
    write_file("items.txt", bytes);
    const std::vector<std::string> want = read_text_items(bytes);
    const std::string file = " in file " + printable(bytes);

    file_open(3, "items.txt", FILE_INPUT);
    for (size_t i = 0; i < want.size(); ++i) {
        const size_t errors = error_count();
        const std::string item = file_input_text(3);
        // The reader truncates each item to MAX_TEXT_ITEM_CHARS, so the expectation is cut the
        // same way.
        if (item != want[i].substr(0, MAX_TEXT_ITEM_CHARS)) return "item " + std::to_string(i) + " read as " + printable(item) + file;
        // Only blanks before the end make an empty last item, reported as
        // the end of the file.
        if (error_count() > errors && i + 1 != want.size()) return "an error before the last item" + file;
    }
    const size_t at_end = error_count();
    // One read past the last item must give "" and exactly one error, 62.
    if (file_input_text(3) != "" || errors_since(at_end) != std::vector<int>{62})
        return "the end of the file was not reported as error 62" + file;
    file_close(3);

    const size_t before_numbers = error_count();
    file_open(3, "items.txt", FILE_INPUT);
    // Ends when error 62 appears; the cap of size + 1 reads lets an empty file have one read while
    // catching a reader that never consumes bytes.
    for (size_t reads = 0;;) {
        const std::vector<int> errors = errors_since(before_numbers);
        if (std::find(errors.begin(), errors.end(), 62) != errors.end()) break;
        const double v = file_input_number(3);
        // Written negated so that NaN fails as well.
        if (!(std::fabs(v) <= std::numeric_limits<float>::max())) return "a number beyond the float range" + file;
        if (++reads > bytes.size() + 1) return "the number reader does not reach the end" + file;
    }
    file_close(3);
    return unexpected_errors(errors_since(before_numbers));
}

std::string check_progress_round_trip(const std::string& bytes) {
    const size_t before = error_count();
    write_file("comp.dat", bytes);
    // Every entry starts finite, so only values the reader stores can fail the check.
    for (long i = 0; i <= 100; ++i) progress.at(i) = 12345;
    read_progress_file();
    for (long i = 0; i <= 100; ++i)
        if (!std::isfinite(progress.at(i))) return "entry " + std::to_string(i) + " is not finite";
    std::string broken = unexpected_errors(errors_since(before));
    if (!broken.empty()) return broken + " reading " + printable(bytes);

    const size_t saving = error_count();
    // The first save fixes the text; reading it back and saving again must write identical bytes.
    save_progress();
    const std::string first = read_file("comp.dat");
    read_progress_file();
    save_progress();
    if (!errors_since(saving).empty()) return "error " + std::to_string(errors_since(saving)[0]) + " on a saved file";
    if (read_file("comp.dat") != first) return "a second save changed " + printable(first);
    return "";
}

// ---------------------------------------------------------------------------

namespace {

std::string fuzz_folder;

void remove_fuzz_folder() {
    std::error_code ec;
    // Leaves the folder first, so it is not the current folder while being removed.
    fs::current_path("/", ec);
    fs::remove_all(fuzz_folder, ec);
}

}  // namespace

// Only the first FuzzRun resets on entry; later ones rely on the previous destructor's reset.
FuzzRun::FuzzRun() : previous(install_backend(&sim)), previous_sim_sound(sim_sound_begin()) {
    static bool first = true;
    if (first) reset_all_state();
    first = false;
    reset_keyboard();
}

FuzzRun::~FuzzRun() {
    // Undoes the constructor in reverse: state, then sound, then the previous backend.
    reset_all_state();
    sim_sound_end(previous_sim_sound);
    install_backend(previous);
}

void enter_fuzz_folder(int* argc, char*** argv) {
    // Static so the rewritten argv stays valid after return, when libFuzzer reads it.
    static std::vector<std::string> arguments;
    static std::vector<char*> pointers;
    for (int i = 0; i < *argc; ++i) {
        std::string a = (*argv)[i];
        // Plain arguments after the program name are paths and are made absolute before the
        // current folder changes.
        if (i > 0 && !a.empty() && a[0] != '-') {
            a = fs::absolute(a).string();
        } else {
            for (const char* flag : {"-artifact_prefix=", "-exact_artifact_path=", "-dict="}) {
                const std::string f = flag;
                // A prefix ending in "/" keeps it.
                if (a.rfind(f, 0) == 0 && a.size() > f.size()) a = f + fs::absolute(a.substr(f.size())).string();
            }
        }
        arguments.push_back(a);
    }
    // Pointers are taken only after every push_back, since growing the vector can move short
    // strings and invalidate data(); the list ends with nullptr as argv does.
    for (std::string& a : arguments) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    *argv = pointers.data();

    std::string tmpl = (fs::temp_directory_path() / "tarvel-fuzz-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in place, hence the writable buffer.
    if (!mkdtemp(tmpl.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    fuzz_folder = tmpl;
    fs::current_path(fuzz_folder);
    // Runs on normal exit only; std::abort, as in fail_on, skips atexit handlers.
    std::atexit(remove_fuzz_folder);
}

void fail_on(const std::string& broken) {
    // "" means the rule held.
    if (broken.empty()) return;
    std::fprintf(stderr, "broken rule: %s\n", broken.c_str());
    std::abort();
}
