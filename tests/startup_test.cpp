#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/data_model.h"
#include "core/frame_pacing.h"
#include "core/startup.h"
#include "media/keyboard.h"
#include "media/sim_backend.h"
#include "media/sim_sound.h"
#include "media/display.h"
#include "media/frame_handover.h"
#include "media/images.h"
#include "support/game_data_files.h"
#include "support/work_folder.h"

namespace {

const char* const FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf";

// A small game folder: no progress file yet, a logo, a font, the image
// table, a short script file, two effects and the title music.
void write_game_folder() {
    write_file("data/tarvel1.dat", image_table_bytes({}));
    write_file("data/tarvelx.dat", script_file_bytes([](long) { return std::string(); }));
    write_png("tarvel/logo.jpg", 64, 32, 0xFF884422);
    write_file("tarvel/f.TTF", read_file(FONT));
    for (const char* name : {"tarvel/oto1.ogg", "tarvel/oto2.ogg", "tarvel/op.ogg", "tarvel/tarvel1.ogg"}) {
        write_file(name, "simulated");
        sim_sound_add_file(name, 120);
    }
}

// The simulated machine, except that every reading of the clock finds it a
// millisecond later: the program's own work takes time, as it does on a
// real machine.
struct BusyMachine : Backend {
    SimBackend& sim;
    explicit BusyMachine(SimBackend& s) : sim(s) {}
    double clock_now() override {
        sim.advance(0.001);
        return sim.now;
    }
    void sleep_for(double seconds) override { sim.sleep_for(seconds); }
    bool stop_requested() override { return sim.stop_requested(); }
    bool ask_continue(int number, const std::string& text) override { return sim.ask_continue(number, text); }
    [[noreturn]] void end_program(int exit_code) override {
        sim.end_program(exit_code);
        std::abort();  // not reached: the simulated end unwinds
    }
};

// Runs the whole program with the given scan codes queued; returns its exit
// code.
int run_program(SimScope& s, const std::vector<int>& codes) {
    for (int c : codes) queue_scan_code(c);
    BusyMachine busy(s.sim);
    Backend* previous = install_backend(&busy);
    int exit_code = -1;
    try {
        main_program();
        ADD_FAILURE() << "main_program returned";
    } catch (const SimProgramEnded& end) {
        exit_code = end.exit_code;
    }
    install_backend(previous);
    return exit_code;
}

// Another key pressed and released n times: time passes (one code is read
// per update step), so the next press is not taken as a double tap.
std::vector<int> other_key(int n) {
    std::vector<int> codes;
    for (int i = 0; i < n; ++i) {
        codes.push_back(30);
        codes.push_back(30 + 128);
    }
    return codes;
}

std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(Startup, EscOnTheTitleEndsTheProgramWithExitCode0) {
    SimScope s;
    WorkFolder folder;
    write_game_folder();
    const double started = s.sim.now;

    EXPECT_EQ(run_program(s, {SC_ESC}), 0);
    EXPECT_TRUE(s.sim.errors.empty());
    EXPECT_EQ(quit_flag, 1);

    // Start-up's settings.
    EXPECT_EQ(global_scale, 1.0);
    EXPECT_EQ(col_black, 0xFF000000u);
    EXPECT_EQ(col_red, 0xFFFF0000u);
    EXPECT_EQ(col_white, 0xFFFFFFFFu);
    EXPECT_EQ(scene.play_mode, 1);
    EXPECT_EQ(scene.scene_code, 0);
    EXPECT_EQ(screen.width, 960);
    EXPECT_EQ(screen.height, 540);
    EXPECT_EQ(screen.depth, 32);
    EXPECT_NE(fonts(1), -1);
    EXPECT_NE(fonts(1), 0);
    EXPECT_NE(fonts(2), -1);
    EXPECT_NE(fonts(1), fonts(2));
    EXPECT_LT(screen_image, -1);
    EXPECT_LT(textures(0).handle, -1);
    EXPECT_EQ(frame_period, 0.016);
    EXPECT_NE(sounds(1), 0);
    EXPECT_NE(sounds(2), 0);

    // The missing progress file was created; nothing else was saved.
    EXPECT_EQ(read_file("comp.dat").size(), 505u);

    // The loop ended after Esc's 0.2 s pause.
    EXPECT_GE(s.sim.now - started, 0.2);
}

// The loading screen stays on the display until the title's first frame, and
// that frame shows the title: the page that loading cleared to opaque black
// lies over the frame texture in every frame, so it must not reach the
// title's first hand-over. Esc is taken in the first update step, so exactly
// one title frame is drawn. The demo content's title covers the whole view.
TEST(Startup, TheTitlesFirstFrameShowsTheTitleNotTheBlackPageLeftByLoading) {
    SimScope s;
    WorkFolder folder;
    std::filesystem::create_directory_symlink(TARVEL_GAME_DIR "/data", "data");
    std::filesystem::create_directory_symlink(TARVEL_GAME_DIR "/tarvel", "tarvel");
    const uint64_t before = frames_published();
    ASSERT_EQ(run_program(s, {SC_ESC}), 0);
    EXPECT_TRUE(s.sim.errors.empty());
    // Thirteen bar draws, then the title's one frame.
    ASSERT_EQ(frames_published(), before + 14);

    ShownFrame frame;
    ASSERT_TRUE(take_latest_frame(frame));
    ASSERT_EQ(frame.width, 960);
    ASSERT_EQ(frame.height, 540);
    const uint32_t* texture = image_pixels(textures(0).handle);
    ASSERT_NE(texture, nullptr);
    long opaque = 0, black = 0, differing = 0;
    for (size_t i = 0; i < frame.pixels.size(); ++i) {
        if (frame.pixels[i] == 0xFF000000u) ++black;
        if (texture[i] >> 24 != 0xFF) continue;
        ++opaque;
        if (frame.pixels[i] != texture[i]) ++differing;
    }
    EXPECT_GT(opaque, 960L * 540 * 9 / 10) << "the title drew too little to tell";
    EXPECT_EQ(differing, 0) << "of " << opaque << " opaque pixels of the title";
    EXPECT_LT(black, 960L * 540 / 10);
}

TEST(Startup, TheFullScreenKeyTogglesOnEveryPassWhileHeld) {
    struct Case {
        const char* what;
        std::vector<int> codes;
        int fullscreen;
    };
    const Case cases[] = {
        {"pressed and released", {SC_1, SC_1 + 128, SC_ESC}, FULLSCREEN_SQUARE},
        {"held through a second pass", {SC_1, SC_ESC}, FULLSCREEN_OFF},
        {"pressed twice", std::vector<int>{SC_1, SC_1 + 128} + other_key(20) + std::vector<int>{SC_1, SC_1 + 128, SC_ESC},
         FULLSCREEN_OFF},
    };
    for (const Case& c : cases) {
        SimScope s;
        WorkFolder folder;
        write_game_folder();
        set_fullscreen(FULLSCREEN_OFF, false);
        EXPECT_EQ(run_program(s, c.codes), 0) << c.what;
        EXPECT_EQ(get_fullscreen(), c.fullscreen) << c.what;
        // The 0.2 s pause after the key was taken out of the game clock.
        EXPECT_GE(pause_offset, 0.22) << c.what;
        // On the title the music plays on through the switch.
        for (const SimSoundCall& call : sim_sound_calls()) EXPECT_NE(call.op, SimSoundOp::Pause) << c.what;
        EXPECT_TRUE(s.sim.errors.empty()) << c.what;
    }
}

TEST(Startup, KeepsAnExistingProgressFile) {
    SimScope s;
    WorkFolder folder;
    write_game_folder();
    const std::string saved = progress_file_bytes({{1, 6}, {6, 5}});
    write_file("comp.dat", saved);
    EXPECT_EQ(run_program(s, {SC_ESC}), 0);
    EXPECT_EQ(progress(1), 6);
    EXPECT_EQ(progress(6), 5);
    EXPECT_EQ(read_file("comp.dat"), saved);
}

std::vector<SimSoundCall> music_calls(const std::string& name) {
    int32_t handle = 0;
    std::vector<SimSoundCall> calls;
    for (const SimSoundCall& c : sim_sound_calls()) {
        if (c.op == SimSoundOp::Open) handle = c.name.find(name) != std::string::npos ? c.handle : handle;
        if (handle != 0 && c.handle == handle) calls.push_back(c);
    }
    return calls;
}

// Space on the title opens the map, Space on the map starts stage 1.
const std::vector<int> TO_STAGE_1 =
    std::vector<int>{SC_SPACE, SC_SPACE + 128} + other_key(20) + std::vector<int>{SC_SPACE, SC_SPACE + 128};

TEST(Startup, EscInAStageReturnsToTheTitleAndHeldOnEndsTheProgram) {
    SimScope s;
    WorkFolder folder;
    write_game_folder();
    std::vector<int> codes = TO_STAGE_1;
    codes.push_back(SC_ESC);
    EXPECT_EQ(run_program(s, codes), 0);
    EXPECT_EQ(scene.scene_code, 0);
    EXPECT_EQ(scene.prev_scene_code, 1);
    // The stage's song was opened, then the title's music again.
    int opens_of_title_music = 0;
    for (const SimSoundCall& c : sim_sound_calls()) {
        if (c.op == SimSoundOp::Open && c.name.find("op.ogg") != std::string::npos) ++opens_of_title_music;
    }
    EXPECT_FALSE(music_calls("tarvel1.ogg").empty());
    EXPECT_EQ(opens_of_title_music, 2);
}

TEST(Startup, TheFullScreenKeyPausesASongFor200ms) {
    SimScope s;
    WorkFolder folder;
    write_game_folder();
    std::vector<int> codes = TO_STAGE_1;
    for (int c : {SC_1, SC_1 + 128, SC_ESC}) codes.push_back(c);
    EXPECT_EQ(run_program(s, codes), 0);
    std::vector<double> pause, play;
    for (const SimSoundCall& c : music_calls("tarvel1.ogg")) {
        if (c.op == SimSoundOp::Pause) pause.push_back(c.time);
        if (c.op == SimSoundOp::Play) play.push_back(c.time);
    }
    ASSERT_EQ(pause.size(), 1u);
    ASSERT_GE(play.size(), 2u);  // the start of the song, the resume
    // 0.2 s and the few clock readings between the two calls.
    EXPECT_GE(play.back() - pause[0], 0.2);
    EXPECT_LT(play.back() - pause[0], 0.21);
    EXPECT_EQ(get_fullscreen(), FULLSCREEN_SQUARE);
}

}  // namespace
