#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>

#include "actors/frame_drawing.h"
#include "actors/quads.h"
#include "actors/sprite_drawing.h"
#include "core/data_model.h"
#include "media/images.h"
#include "media/sim_backend.h"
#include "support/game_screen.h"
#include "support/image_helpers.h"

namespace {

constexpr uint32_t BLACK = 0xFF000000u;
const uint32_t BAND = rgb_colour(200, 200, 255);
const uint32_t RED_BAND = rgb_colour(255, 0, 0);
constexpr int SHEET = 5;

// Cell n of the sheet is one colour, and the colour tells n.
uint32_t cell_colour(int cell) { return 0xFF000000u | static_cast<uint32_t>(cell) << 8 | 0x11u; }

// A game screen with a sheet of 40 x 60 cells, and one script per action of
// kind 1: action n draws cell n.
void set_up_scene() {
    set_up_game_screen();
    register_sheet(SHEET, 40, 60, 20, [](int x, int) { return cell_colour(x / 40 + 1); });
    for (int n = 1; n <= 20; ++n) scripts(1, n, 1) = "fgg5i" + std::to_string(n) + "fn";
}

Actor& place_actor(int slot, int cell, double x, double y, int16_t layer) {
    Actor& a = actors(slot);
    a.kind = 1;
    a.action = static_cast<int16_t>(cell);
    a.frame = 1;
    a.pos_x = x;
    a.pos_y = y;
    a.facing = 2;
    a.layer = layer;
    return a;
}

// The frame that the last draw_frame handed over.
ShownFrame last_frame() {
    ShownFrame f;
    EXPECT_TRUE(take_latest_frame(f));
    return f;
}

}  // namespace

TEST(FrameDrawing, ActorsAreDrawnByLayerThenSlotAndOnlyLayersMinusOneToFive) {
    SimScope s;
    set_up_scene();
    scene.phase = 1;
    // Anchors 100 apart; pairs overlap by 20 columns.
    place_actor(1, 1, 100, 400, -2);   // never drawn
    place_actor(2, 2, 200, 400, 6);    // never drawn
    place_actor(3, 3, 300, 400, 1);    // over slot 4 although listed first
    place_actor(4, 4, 320, 400, 0);
    place_actor(5, 5, 500, 400, 5);    // same layer: the higher slot on top
    place_actor(6, 6, 520, 400, 5);
    place_actor(7, 7, 700, 400, -1);   // the lowest layer is drawn, under 8
    place_actor(8, 8, 720, 400, 0);
    place_actor(9, 9, 100, 200, 0).blink_count = 1;  // hidden by the blink rule
    place_actor(10, 10, 300, 200, 0).blink_count = 3;
    rebuild_active_lists();
    draw_frame();

    EXPECT_EQ(texture_pixel(100, 370), 0u);
    EXPECT_EQ(texture_pixel(200, 370), 0u);
    EXPECT_EQ(texture_pixel(285, 370), cell_colour(3));
    EXPECT_EQ(texture_pixel(310, 370), cell_colour(3));
    EXPECT_EQ(texture_pixel(330, 370), cell_colour(4));
    EXPECT_EQ(texture_pixel(485, 370), cell_colour(5));
    EXPECT_EQ(texture_pixel(510, 370), cell_colour(6));
    EXPECT_EQ(texture_pixel(685, 370), cell_colour(7));
    EXPECT_EQ(texture_pixel(710, 370), cell_colour(8));
    EXPECT_EQ(texture_pixel(100, 170), 0u);
    EXPECT_EQ(texture_pixel(300, 170), cell_colour(10));
    // Hardware layer 0 shows the frame texture as it is.
    const ShownFrame f = last_frame();
    EXPECT_EQ(frame_pixel(f, 310, 370), cell_colour(3));
    EXPECT_EQ(frame_pixel(f, 100, 370), BLACK);
    EXPECT_TRUE(s.sim.errors.empty());
}

TEST(FrameDrawing, SecondActorTableIsDrawnBetweenLayersTwoAndThree) {
    SimScope s;
    set_up_scene();
    scene.phase = 1;
    place_actor(1, 1, 100, 400, 2);
    place_actor(2, 2, 140, 400, 3);
    Actor& b = actors_b(1);
    b.kind = 1;
    b.action = 3;
    b.frame = 1;
    b.pos_x = 120;
    b.pos_y = 400;
    b.facing = 2;
    b.layer = 40;         // any layer
    b.blink_count = 1;    // no blink test
    rebuild_active_lists();
    draw_frame();
    EXPECT_EQ(texture_pixel(85, 370), cell_colour(1));
    EXPECT_EQ(texture_pixel(115, 370), cell_colour(3));  // over layer 2
    EXPECT_EQ(texture_pixel(130, 370), cell_colour(2));  // under layer 3
}

TEST(FrameDrawing, FrameTextureKeepsThePreviousPicture) {
    SimScope s;
    set_up_scene();
    scene.phase = 1;
    Actor& a = place_actor(1, 1, 100, 400, 0);
    rebuild_active_lists();
    draw_frame();
    a.pos_x = 300;
    a.action = 2;
    draw_frame();
    const ShownFrame f = last_frame();
    EXPECT_EQ(frame_pixel(f, 100, 370), cell_colour(1));
    EXPECT_EQ(frame_pixel(f, 300, 370), cell_colour(2));
    EXPECT_EQ(texture_pixel(100, 370), cell_colour(1));
}

TEST(FrameDrawing, FrameTextureIsStretchedFromTheCameraView) {
    struct Case {
        float width, height;
        int right, bottom;  // last column and row of the sprites on the screen
    };
    // Two solid sprites in the texture's corners: columns 0 to 39, rows 0 to
    // 59, and the 40 x 60 box that ends at the view's bottom right corner.
    const Case cases[] = {{960, 540, 39, 59}, {480, 270, 79, 119}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        SimScope s;
        set_up_scene();
        scene.phase = 1;
        camera.width = c.width;
        camera.height = c.height;
        place_camera(0, 0);
        place_actor(1, 1, 20, 60, 0);
        place_actor(2, 2, c.width - 20, c.height, 0);
        rebuild_active_lists();
        draw_frame();
        const ShownFrame f = last_frame();
        // Inside each sprite the smoothing only mixes equal colours; the
        // screen corners take the view's corner pixels.
        EXPECT_EQ(frame_pixel(f, 0, 0), cell_colour(1));
        EXPECT_EQ(frame_pixel(f, c.right - 2, c.bottom - 2), cell_colour(1));
        EXPECT_EQ(frame_pixel(f, c.right + 3, 10), BLACK);
        EXPECT_EQ(frame_pixel(f, 10, c.bottom + 3), BLACK);
        EXPECT_EQ(frame_pixel(f, 959, 539), cell_colour(2));
        EXPECT_EQ(frame_pixel(f, 959 - c.right + 2, 539 - c.bottom + 2), cell_colour(2));
        EXPECT_EQ(frame_pixel(f, 959 - c.right - 3, 530), BLACK);
    }
}

TEST(FrameDrawing, HudOnlyWhileAStagePlaysAndOverTheSprites) {
    const struct {
        int16_t phase;
        bool hud;
    } cases[] = {{0, true}, {1, false}, {2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.phase);
        SimScope s;
        set_up_scene();
        scene.phase = c.phase;
        beat.guide_cue_count = 10;
        beat.cue_index = 3;
        beat.response_interval = 4;
        beat.beat_step = 10;
        beat.response_step = 14;
        place_actor(1, 1, 20, 60, 0);
        rebuild_active_lists();
        draw_frame();
        const ShownFrame f = last_frame();
        EXPECT_EQ(frame_pixel(f, 5, 5), c.hud ? BAND : cell_colour(1));
        EXPECT_EQ(frame_pixel(f, 700, 5), c.hud ? BAND : BLACK);
        EXPECT_EQ(frame_pixel(f, 5, 50), cell_colour(1));
        EXPECT_TRUE(s.sim.errors.empty());
    }
}

TEST(FrameDrawing, PageIsClearedAfterTheHandOverAndStaysTheDestination) {
    SimScope s;
    set_up_scene();
    draw_frame();
    const uint32_t* page = image_pixels(screen_image);
    ASSERT_NE(page, nullptr);
    for (int i = 0; i < 960 * 540; ++i) ASSERT_EQ(page[i], 0u) << "page pixel " << i;
    EXPECT_EQ(dest_image(), screen_image);
    // What the scene logic draws between two frames shows in the next one.
    const uint32_t green = rgb_colour(0, 255, 0);
    draw_line(500, 300, 510, 310, green, LINE_FILLED_BOX);
    scene.phase = 1;
    draw_frame();
    EXPECT_EQ(frame_pixel(last_frame(), 505, 305), green);
}

TEST(FrameDrawing, BandIsFortyOneRowsAcrossAndRedWhileLocked) {
    const struct {
        int16_t hit_state;
        uint32_t colour;
    } cases[] = {{-3, RED_BAND}, {-1, RED_BAND}, {0, BAND}, {1, BAND}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hit_state);
        SimScope s;
        set_up_scene();
        beat.hit_state = c.hit_state;
        // At the last guided response step neither row shows.
        beat.guide_cue_count = 10;
        beat.cue_index = 11;
        beat.beat_step = 50;
        beat.response_step = 50;
        beat.hits = 3;
        beat.response_total = 35;
        draw_frame();
        const ShownFrame f = last_frame();
        for (int x : {0, 480, 959})
            for (int y : {0, 20, 40}) EXPECT_EQ(frame_pixel(f, x, y), c.colour) << x << ", " << y;
        EXPECT_EQ(frame_pixel(f, 0, 41), BLACK);
        EXPECT_EQ(frame_pixel(f, 959, 41), BLACK);
    }
}

namespace {

const uint32_t MARK_BEFORE = rgb_colour(255, 100, 80);
const uint32_t MARK_AFTER = rgb_colour(255, 155, 135);

// The shade of an unmarked cell by its beat step v.
uint32_t unmarked(int v) {
    if (v % 4 == 0) return rgb_colour(240, 235, 215);
    if (v % 3 == 0) return rgb_colour(240, 240, 220);
    if (v % 2 == 0) return rgb_colour(240, 245, 225);
    return rgb_colour(240, 255, 235);
}

void set_up_strip(int interval, int steps_left, int beat_step) {
    beat.guide_cue_count = 10;
    beat.cue_index = 4;
    beat.response_interval = static_cast<int16_t>(interval);
    beat.beat_step = static_cast<int16_t>(beat_step);
    beat.response_step = static_cast<int16_t>(beat_step + steps_left);
}

}  // namespace

TEST(FrameDrawing, BeatGuideStripMarksTheCellsMovingTowardTheResponseStep) {
    struct Case {
        int steps_left;
        int marked_a, marked_b;  // -1: none
        uint32_t mark;
    };
    // Interval 4: nine cells 104.67 wide with one-pixel gaps; cell 4 is the
    // response step.
    const Case cases[] = {
        {4, 0, 8, MARK_BEFORE},
        {1, 3, 5, MARK_BEFORE},
        {0, -1, -1, MARK_BEFORE},  // every cell
        {-1, 3, 5, MARK_AFTER},
    };
    const double cw = 942.0 / 9;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps_left);
        SimScope s;
        set_up_scene();
        set_up_strip(4, c.steps_left, 12);
        draw_frame();
        const ShownFrame f = last_frame();
        auto colour_of = [&](int k) {
            if (c.steps_left == 0 || k == c.marked_a || k == c.marked_b) return c.mark;
            return unmarked(12 + k);
        };
        for (int k = 0; k <= 8; ++k) {
            const int mid = static_cast<int>(k * cw + 2 * k + cw / 2);
            EXPECT_EQ(frame_pixel(f, mid, 20), colour_of(k)) << "cell " << k;
            if (k == 4) continue;
            // Rows 10 to 30 of the band.
            EXPECT_EQ(frame_pixel(f, mid, 10), colour_of(k)) << "cell " << k;
            EXPECT_EQ(frame_pixel(f, mid, 30), colour_of(k)) << "cell " << k;
            EXPECT_EQ(frame_pixel(f, mid, 9), BAND) << "cell " << k;
            EXPECT_EQ(frame_pixel(f, mid, 31), BAND) << "cell " << k;
        }
        // Cell 0 ends at column 105, cell 1 begins at 107.
        EXPECT_EQ(frame_pixel(f, 105, 20), colour_of(0));
        EXPECT_EQ(frame_pixel(f, 106, 20), BAND);
        EXPECT_EQ(frame_pixel(f, 107, 20), colour_of(1));
        // The centre cell's large box, columns 417 to 541 and rows 2 to 38,
        // lies over both of its neighbours.
        EXPECT_EQ(frame_pixel(f, 417, 2), colour_of(4));
        EXPECT_EQ(frame_pixel(f, 541, 38), colour_of(4));
        EXPECT_EQ(frame_pixel(f, 416, 2), BAND);
        EXPECT_EQ(frame_pixel(f, 479, 1), BAND);
        EXPECT_EQ(frame_pixel(f, 479, 39), BAND);
        EXPECT_EQ(frame_pixel(f, 420, 20), colour_of(4));
        EXPECT_EQ(frame_pixel(f, 538, 20), colour_of(4));
        EXPECT_EQ(frame_pixel(f, 545, 20), colour_of(5));
        // The cell past the last begins right of the page.
        EXPECT_EQ(frame_pixel(f, 955, 20), colour_of(8));
        EXPECT_EQ(frame_pixel(f, 959, 20), BAND);
    }
}

TEST(FrameDrawing, BeatGuideStripOfIntervalZeroIsOneCellAndTheCentreBox) {
    const struct {
        int steps_left;
        uint32_t colour;
    } cases[] = {{1, unmarked(13)}, {0, MARK_BEFORE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.steps_left);
        SimScope s;
        set_up_scene();
        set_up_strip(0, c.steps_left, 13);
        draw_frame();
        const ShownFrame f = last_frame();
        // The centre box runs from -10 to 968, clipped to the page.
        for (int x : {0, 480, 959}) {
            EXPECT_EQ(frame_pixel(f, x, 2), c.colour) << x;
            EXPECT_EQ(frame_pixel(f, x, 38), c.colour) << x;
            EXPECT_EQ(frame_pixel(f, x, 1), BAND) << x;
            EXPECT_EQ(frame_pixel(f, x, 39), BAND) << x;
        }
    }
}

TEST(FrameDrawing, NegativeIntervalShowsNoStrip) {
    SimScope s;
    set_up_scene();
    set_up_strip(-1, 1, 13);
    draw_frame();
    const ShownFrame f = last_frame();
    for (int x : {0, 5, 480, 959})
        for (int y : {2, 12, 20, 38}) EXPECT_EQ(frame_pixel(f, x, y), BAND) << x << ", " << y;
}

TEST(FrameDrawing, StripDuringTheGuidedCuesThenTheMeterOnceAHitIsMade) {
    struct Case {
        const char* what;
        int16_t cue_index;
        int steps_left;
        float hits;
        bool strip, meter;
    };
    // Ten guided cues: the eleventh cue index follows the tenth cue.
    const Case cases[] = {
        {"a guided cue", 10, 3, 5, true, false},
        {"before the last guided response step", 11, 1, 5, true, false},
        {"at the last guided response step", 11, 0, 5, false, false},
        {"after it", 11, -1, 1, false, true},
        {"after it, no hit yet", 11, -1, 0, false, false},
        {"later cue, no hit", 12, 2, 0, false, false},
        {"later cue", 12, 2, 1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimScope s;
        set_up_scene();
        set_up_strip(4, c.steps_left, 13);
        beat.guide_cue_count = 10;
        beat.cue_index = c.cue_index;
        beat.hits = c.hits;
        beat.response_total = 35;
        draw_frame();
        const ShownFrame f = last_frame();
        // Strip cell 0 covers (5, 12); the meter's outline runs along row 31.
        EXPECT_EQ(frame_pixel(f, 5, 12) != BAND, c.strip);
        EXPECT_EQ(frame_pixel(f, 50, 31) != BAND, c.meter);
    }
}

namespace {

void set_up_meter(float hits, int beat_step) {
    beat.guide_cue_count = 10;
    beat.cue_index = 12;
    beat.response_interval = 4;
    beat.beat_step = static_cast<int16_t>(beat_step);
    beat.response_step = 0;
    beat.response_total = 35;
    beat.hits = hits;
}

// Column in the middle of hit slot k of a total of 35 (slots 27.14 wide).
int slot_middle(int k) { return static_cast<int>(950.0f / 35 * (k - 0.5) + 10); }

}  // namespace

TEST(FrameDrawing, HitMeterIsAStaircaseAgainstTheClearThresholdAndThePerfectCount) {
    // Beat step 1: no pulse.
    const uint32_t WHITE = rgb_colour(255, 255, 255), GROUND = rgb_colour(255, 235, 200);
    const uint32_t first = rgb_colour(100, 100 + 125.0 / 26, 255);
    const uint32_t before_threshold = rgb_colour(100, 100 + 125.0 * 25 / 26, 255);
    const uint32_t first_tall = rgb_colour(100 + 100.0 / 9, 255, 255);

    struct Probe {
        int x, y;
        uint32_t colour;
    };
    struct Case {
        float hits;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        // 26 hits fill up to the threshold (column 716) at the low height,
        // rows 16 to 30; hit 26 keeps the colour of hit 25.
        {26,
         {{slot_middle(1), 16, first}, {slot_middle(1), 30, first}, {slot_middle(1), 15, WHITE},
          {slot_middle(1), 31, WHITE}, {slot_middle(25), 20, before_threshold},
          {slot_middle(26), 20, before_threshold}, {slot_middle(26), 12, BAND},
          // Beyond the hits: the background, taller past the threshold,
          // tallest from the last slot (column 933) to the right edge.
          {slot_middle(27), 20, GROUND}, {slot_middle(27), 11, WHITE}, {slot_middle(27), 12, GROUND},
          {slot_middle(27), 10, BAND}, {slot_middle(35), 7, WHITE}, {slot_middle(35), 8, GROUND},
          {slot_middle(35), 6, BAND}, {959, 20, GROUND}, {9, 20, WHITE}, {8, 20, BAND}}},
        // The 27th hit is the first tall box, rows 12 to 30.
        {27,
         {{slot_middle(26), 20, before_threshold}, {slot_middle(26), 15, WHITE},
          {slot_middle(27), 12, first_tall}, {slot_middle(27), 30, first_tall},
          {slot_middle(27), 11, WHITE}, {slot_middle(28), 20, GROUND}}},
        // The 35th hit draws the tallest box, rows 8 to 30, in white.
        {35,
         {{slot_middle(34), 12, rgb_colour(100 + 800.0 / 9, 255, 255)}, {slot_middle(34), 11, WHITE},
          {slot_middle(35), 8, WHITE}, {slot_middle(35), 10, WHITE}, {slot_middle(35), 30, WHITE},
          {slot_middle(35), 7, WHITE}, {slot_middle(35), 6, BAND}, {959, 20, WHITE}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hits);
        SimScope s;
        set_up_scene();
        set_up_meter(c.hits, 1);
        draw_frame();
        const ShownFrame f = last_frame();
        for (const Probe& p : c.probes)
            EXPECT_EQ(frame_pixel(f, p.x, p.y), p.colour) << "(" << p.x << ", " << p.y << ")";
    }
}

TEST(FrameDrawing, HitMeterPulsesWithTheBeat) {
    const struct {
        int beat_step;
        double c;
    } cases[] = {{1, 0}, {2, -10}, {3, -15}, {4, -20}, {6, -15}, {8, -20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.beat_step);
        SimScope s;
        set_up_scene();
        set_up_meter(27, c.beat_step);
        draw_frame();
        const ShownFrame f = last_frame();
        EXPECT_EQ(frame_pixel(f, slot_middle(1), 20), rgb_colour(100 + c.c, 100 + 125.0 / 26 + c.c, 255 + c.c));
        EXPECT_EQ(frame_pixel(f, slot_middle(27), 20), rgb_colour(100 + 100.0 / 9 + c.c, 255 + c.c, 255 + c.c));
        // The first outline stays white; the other two pulse.
        EXPECT_EQ(frame_pixel(f, slot_middle(1), 15), rgb_colour(255, 255, 255));
        EXPECT_EQ(frame_pixel(f, slot_middle(30), 11), rgb_colour(255 + c.c, 255 + c.c, 255 + c.c));
        EXPECT_EQ(frame_pixel(f, 950, 7), rgb_colour(255 + c.c, 255 + c.c, 255 + c.c));
    }
}

TEST(FrameDrawing, QuadOutlinesOnlyBehindTheOverlaySwitch) {
    struct Case {
        const char* what;
        float overlay;
        float left_x;  // corners 1 and 2
        bool drawn;
    };
    const Case cases[] = {
        {"switched off", 0, 100, false},
        {"switched on", 1, 100, true},
        {"left edge at the view's right", 1, 959, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimScope s;
        set_up_scene();
        scene.phase = 1;
        debug_overlay = c.overlay;
        Quad& q = quads(1);
        q.kind = 4;
        const float xs[5] = {0, c.left_x, c.left_x, c.left_x + 100, c.left_x + 100};
        const float ys[5] = {0, 200, 300, 200, 300};
        for (int n = 1; n <= 4; ++n) {
            q.corner_x[n] = xs[n];
            q.corner_y[n] = ys[n];
        }
        rebuild_active_lists();
        draw_frame();
        const ShownFrame f = last_frame();
        const uint32_t want = c.drawn ? rgb_colour(240, 64, 0) : BLACK;
        const int l = static_cast<int>(c.left_x);
        EXPECT_EQ(frame_pixel(f, l, 250), want);
        if (l + 50 < 960) {
            EXPECT_EQ(frame_pixel(f, l + 50, 300), want);
        }
        EXPECT_EQ(frame_pixel(f, l + 50 < 960 ? l + 50 : 0, 250), BLACK);
        EXPECT_TRUE(s.sim.errors.empty());
    }
}

TEST(FrameDrawing, BadImageIsReportedAndTheOtherActorsAreDrawn) {
    SimScope s;
    set_up_scene();
    scene.phase = 1;
    images(7).cell_width = 40;
    images(7).cell_height = 60;
    images(7).handle = -1;
    scripts(1, 1, 1) = "fgg7i1fn";
    place_actor(1, 1, 100, 400, 0);
    place_actor(2, 2, 300, 400, 0);
    rebuild_active_lists();
    draw_frame();
    EXPECT_EQ(s.sim.errors, std::vector<int>{258});
    EXPECT_EQ(texture_pixel(300, 370), cell_colour(2));
}

TEST(FrameDrawing, IsMultiple) {
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float p, q, want;
    } cases[] = {
        {6, 3, 1}, {0, 3, 1}, {4, 3, 0}, {1, 3, 0}, {-6, 3, 1}, {-4, 3, 0}, {7.5f, 2.5f, 1}, {3, 2, 0},
        // Divided by 0 the quotient is infinite, and INT keeps it so; 0 / 0
        // is no number, but p = 0 answers first.
        {5, 0, 1}, {-5, 0, 1}, {0, 0, 1}, {inf, 3, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(is_multiple(c.p, c.q), c.want) << c.p << " / " << c.q;
}

// Each drawn cell pays for the box its corners span in the frame texture,
// clipped to it, and for the rows of that box; a culled entry pays for its
// reading only.
TEST(FrameDrawing, EachCellPaysItsClippedBoxAndItsRows) {
    struct Case {
        const char* name;
        double x, y;
        const char* entry;
        long area;
    };
    const Case cases[] = {
        {"a plain cell", 200, 400, "g5i1", 60 * (40 + DRAW_ROW_PIXELS)},
        {"a plain cell half left of the texture", 0, 400, "g5i1", 60 * (20 + DRAW_ROW_PIXELS)},
        {"a cell twice its size through the triangles", 200, 400, "g5i1s1", 120 * (80 + DRAW_ROW_PIXELS)},
        {"a cell scaled past the whole texture", 480, 540, "g5i1s30", 540 * (960 + DRAW_ROW_PIXELS)},
        {"a cell outside the view", 9000, 400, "g5i1", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimScope s;
        set_up_scene();
        scene.phase = 1;
        scripts(1, 1, 1) = std::string("fg") + c.entry + "fn";
        place_actor(1, 1, c.x, c.y, 1);
        rebuild_active_lists();
        draw_frame();
        EXPECT_EQ(frame_entries_spent(), 1);
        EXPECT_EQ(frame_area_spent(), c.area);
        EXPECT_EQ(s.sim.errors, std::vector<int>{});
    }
}

// Once a frame's entries or drawn area are spent, its remaining entries are
// not drawn, here those of the actor in the next layer; one entry fewer
// leaves room for it, and the next frame has the whole budget again.
TEST(FrameDrawing, ASpentDrawingBudgetLeavesTheRestOfTheFrameUndrawn) {
    const long whole_texture = 540 * (960 + DRAW_ROW_PIXELS);
    struct Case {
        const char* name;
        std::string entry;  // actor 1's, repeated
        long spending;      // as many as spend the budget
    };
    const Case cases[] = {
        {"entries", "g5i1x9000", FRAME_ENTRY_BUDGET},
        {"area", "g5i1s30", FRAME_AREA_BUDGET / whole_texture + 1},
    };
    for (const Case& c : cases) {
        for (const long entries : {c.spending - 1, c.spending}) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << entries << " entries");
            SimScope s;
            set_up_scene();
            scene.phase = 1;
            std::string script = "fg";
            for (long n = 0; n < entries; ++n) script += c.entry;
            scripts(2, 1, 1) = script + "fn";
            place_actor(1, 1, 480, 540, 1).kind = 2;
            place_actor(2, 2, 100, 400, 2);
            rebuild_active_lists();
            draw_frame();
            const bool spent = entries == c.spending;
            EXPECT_EQ(texture_pixel(100, 370) == cell_colour(2), !spent);
            if (spent) {
                scripts(2, 1, 1) = "";
                draw_frame();
                EXPECT_EQ(texture_pixel(100, 370), cell_colour(2));
            }
            EXPECT_EQ(s.sim.errors, std::vector<int>{});
        }
    }
}
