#include <gtest/gtest.h>

#include "actors/camera.h"
#include "core/data_model.h"
#include "media/sim_backend.h"

namespace {

// The view that scene set-up leaves: screen-sized, 260 pixels down.
void start_view() {
    clear_record(camera);
    screen.width = 960;
    screen.height = 540;
    camera.width = 960;
    camera.height = 540;
    camera.left = 0;
    camera.right = 959;
    camera.top = 260;
    camera.bottom = 799;
}

void place_view(float left, float top) {
    camera.left = left;
    camera.right = left + camera.width - 1;
    camera.top = top;
    camera.bottom = top + camera.height - 1;
}

}  // namespace

TEST(Camera, SceneStepsGlideFromTop260ToZeroIn65Steps) {
    SimScope s;
    start_view();
    for (int step = 1; step <= 70; ++step) {
        set_camera_target(1, 0, 0, 4);
        set_camera_limits(1, 0, 0, 959, 549);
        update_camera();
        const float expected_top = step < 65 ? 260.0f - 4.0f * step : 0.0f;
        ASSERT_EQ(camera.top, expected_top) << "step " << step;
        ASSERT_EQ(camera.bottom, expected_top + 539) << "step " << step;
        ASSERT_EQ(camera.left, 0);
        ASSERT_EQ(camera.right, 959);
    }
    EXPECT_EQ(camera.follow_mode, 1);
    EXPECT_EQ(camera.glide_speed, 4);
}

TEST(Camera, GlideStepsSnapsAndStandsStillAtSpeedZero) {
    SimScope s;
    start_view();
    place_view(0, 0);
    camera.follow_mode = 1;
    camera.glide_speed = 4;
    camera.target_x = 10;
    const float lefts[] = {4, 8, 10, 10};
    for (float want : lefts) {
        update_camera();
        EXPECT_EQ(camera.left, want);
        EXPECT_EQ(camera.right, want + 959);
        EXPECT_EQ(camera.top, 0);  // a distance of 0 snaps without dividing
    }

    camera.glide_speed = 0;
    camera.target_x = 100;
    update_camera();
    EXPECT_EQ(camera.left, 10);
}

TEST(Camera, TargetsAreRefusedOutsideTheWorld) {
    struct Case {
        int16_t world_w, world_h;
        float mode, x, y;
        int16_t want_x, want_y;
    };
    // Earlier targets 7, 9; view 960 x 540.
    const Case cases[] = {
        {0, 0, 1, 0, 0, 7, 9},            // world size 0: every target refused
        {0, 0, 1, -5, 300, 7, 9},
        {2000, 1000, 1, 500, 400, 500, 400},
        {2000, 1000, 1, 1040, 460, 1040, 460},  // at the world's far edge
        {2000, 1000, 1, 1041, 461, 7, 9},
        {2000, 1000, 1, -1, -1, 7, 9},
        {2000, 1000, 2, 500, 400, 500, 9},  // mode 2 takes x only
        {2000, 1000, 3, 500, 400, 7, 400},  // mode 3 takes y only
        {2000, 1000, 5, 500, 400, 7, 9},    // other modes take neither
    };
    for (const Case& c : cases) {
        SimScope s;
        start_view();
        scene.world_width = c.world_w;
        scene.world_height = c.world_h;
        camera.target_x = 7;
        camera.target_y = 9;
        set_camera_target(c.mode, c.x, c.y, 3);
        EXPECT_EQ(camera.follow_mode, nearest(c.mode)) << c.mode << " " << c.x << " " << c.y;
        EXPECT_EQ(camera.glide_speed, 3);
        EXPECT_EQ(camera.target_x, c.want_x) << c.mode << " " << c.x << " " << c.y;
        EXPECT_EQ(camera.target_y, c.want_y) << c.mode << " " << c.x << " " << c.y;
    }
}

TEST(Camera, RefusalComparesWithTheUnroundedWorldMargin) {
    // world_width - width is 29999.9991 exactly, but 30000 once rounded to a
    // 32-bit float: a target of 30000 lies beyond the world and is refused.
    SimScope s;
    start_view();
    scene.world_width = 30000;
    scene.world_height = 20000;
    camera.width = 0.0009f;
    camera.height = 0.0007f;
    camera.target_x = 7;
    camera.target_y = 9;
    set_camera_target(1, 30000, 20000, 4);
    EXPECT_EQ(camera.target_x, 7);
    EXPECT_EQ(camera.target_y, 9);
    set_camera_target(1, 29999, 19999, 4);
    EXPECT_EQ(camera.target_x, 29999);
    EXPECT_EQ(camera.target_y, 19999);
}

TEST(Camera, GlideEdgesAreWorkedOutUnroundedAndStoredOnce) {
    // left + width - 1 with left = -27.188934: rounding left + width to a
    // 32-bit float first would give 511.81104 instead of 511.81107.
    SimScope s;
    start_view();
    const float edge = -0x1.b305ep+4f;
    camera.width = 540;
    camera.height = 540;
    camera.left = edge;
    camera.top = edge;
    camera.follow_mode = 1;
    camera.glide_speed = 0;  // off the target, so the edges stay where they are
    camera.target_x = 100;
    camera.target_y = 100;
    update_camera();
    const float want = to_single(static_cast<double>(edge) + 540 - 1);
    ASSERT_NE(want, edge + 540.0f - 1.0f);  // the case tells the two apart
    EXPECT_EQ(camera.left, edge);
    EXPECT_EQ(camera.right, want);
    EXPECT_EQ(camera.top, edge);
    EXPECT_EQ(camera.bottom, want);
}

TEST(Camera, ModeFourTargetIsWorkedOutUnrounded) {
    // x = pos_x + offset - (width - 1) = -1 - (1e-8 - 1), a hair below 0 and
    // so refused; with width - 1 rounded to -1 first it would be 0 and taken.
    SimScope s;
    start_view();
    place_view(0, 0);
    camera.width = 1e-8f;
    scene.world_width = 10;
    scene.world_height = 10;
    camera.target_x = 7;
    actors(1).pos_x = -1;
    set_camera_target(4, 0, 0, 4);
    EXPECT_EQ(camera.clamp_max_x, -1);
    EXPECT_EQ(camera.target_x, 7);
}

TEST(Camera, ModeTwoStillGlidesTopToTheOldTarget) {
    SimScope s;
    start_view();
    scene.world_width = 2000;
    scene.world_height = 1000;
    camera.target_y = 100;
    set_camera_target(2, 20, 300, 4);
    EXPECT_EQ(camera.target_x, 20);
    EXPECT_EQ(camera.target_y, 100);
    update_camera();
    EXPECT_EQ(camera.left, 4);
    EXPECT_EQ(camera.top, 256);
}

TEST(Camera, ModeZeroStopsFollowingAndTheViewKeepsActorOneInView) {
    SimScope s;
    start_view();
    set_camera_target(1, 0, 0, 4);
    set_camera_target(0, 50, 60, 9);
    EXPECT_EQ(camera.follow_mode, 0);
    EXPECT_EQ(camera.target_x, 0);
    EXPECT_EQ(camera.target_y, 0);
    EXPECT_EQ(camera.glide_speed, 0);
    update_camera();  // world size 0 and default borders
    EXPECT_EQ(camera.left, -984);
    EXPECT_EQ(camera.top, -540);
}

TEST(Camera, KeepInViewWithWorldSizeZeroEndsAtTheSameViewForEveryPosition) {
    const double positions[][2] = {{0, 0}, {480, 540}, {-3000, 5000}, {10000, -200}, {123.4, 77.7}};
    for (const auto& p : positions) {
        SimScope s;
        start_view();  // a cleared record: follow mode 0, default borders
        actors(1).pos_x = p[0];
        actors(1).pos_y = p[1];
        update_camera();
        EXPECT_EQ(camera.left, -984) << p[0] << ", " << p[1];
        EXPECT_EQ(camera.top, -540) << p[0] << ", " << p[1];
        EXPECT_EQ(camera.right, -25) << p[0] << ", " << p[1];
        EXPECT_EQ(camera.bottom, -1) << p[0] << ", " << p[1];
        EXPECT_EQ(camera.width, 960);
        EXPECT_EQ(camera.height, 540);
    }
}

TEST(Camera, MarginsPutActorOneOnColumn479AndRows270Or404) {
    struct Case {
        double ax, ay;
        float want_left, want_top;
    };
    // The view starts at (1000, 1000); inside a world of 4000 x 3000 neither
    // the world clamp nor the default borders move it.
    const Case cases[] = {
        {1479, 1270, 1000, 1000},  // on column 479, between rows 270 and 404
        {1479, 1404, 1000, 1000},
        {1479, 1269, 1000, 999},  // above row 270: onto row 270
        {1479, 1200, 1000, 930},
        {1479, 1405, 1000, 1001},  // below row 404: onto row 404
        {1479, 1500, 1000, 1096},
        {1100, 1300, 621, 1000},  // horizontally always column 479
        {1900.5, 1300, 1421.5, 1000},
        {1480, 1300, 1001, 1000},
    };
    for (const Case& c : cases) {
        SimScope s;
        start_view();
        scene.world_width = 4000;
        scene.world_height = 3000;
        place_view(1000, 1000);
        actors(1).pos_x = c.ax;
        actors(1).pos_y = c.ay;
        update_camera();
        EXPECT_EQ(camera.left, c.want_left) << c.ax << ", " << c.ay;
        EXPECT_EQ(camera.right, c.want_left + 959) << c.ax << ", " << c.ay;
        EXPECT_EQ(camera.top, c.want_top) << c.ax << ", " << c.ay;
        EXPECT_EQ(camera.bottom, c.want_top + 539) << c.ax << ", " << c.ay;
    }
}

TEST(Camera, LimitsApplyInOrderAndTheHighestBoundWins) {
    struct Case {
        float enable, lim_left, lim_top, lim_right, lim_bottom;
        float want_left, want_top, want_right, want_bottom;
    };
    // Actor 1 at (1479, 1300) in a 4000 x 3000 world leaves the view at
    // (1000, 1000) to (1959, 1539) before the limits.
    const Case cases[] = {
        // Lowest bounds above the highest: the highest and their partners.
        {1, 500, 300, 400, 200, -559, -339, 400, 200},
        // Only the lowest bounds violated.
        {1, 1200, 1100, 3000, 2000, 1200, 1100, 2159, 1639},
        // Only the highest bounds violated.
        {1, 0, 0, 1500, 1200, 541, 661, 1500, 1200},
        // Nothing violated.
        {1, 0, 0, 3000, 2000, 1000, 1000, 1959, 1539},
        // Default borders: 25 and 10 low, world - 25 and world - 1 high.
        {0, 0, 0, 0, 0, 1000, 1000, 1959, 1539},
    };
    for (const Case& c : cases) {
        SimScope s;
        start_view();
        scene.world_width = 4000;
        scene.world_height = 3000;
        place_view(1000, 1000);
        set_camera_limits(c.enable, c.lim_left, c.lim_top, c.lim_right, c.lim_bottom);
        actors(1).pos_x = 1479;
        actors(1).pos_y = 1300;
        update_camera();
        EXPECT_EQ(camera.left, c.want_left) << c.lim_left << " " << c.lim_right;
        EXPECT_EQ(camera.top, c.want_top) << c.lim_top << " " << c.lim_bottom;
        EXPECT_EQ(camera.right, c.want_right) << c.lim_left << " " << c.lim_right;
        EXPECT_EQ(camera.bottom, c.want_bottom) << c.lim_top << " " << c.lim_bottom;
    }
}

TEST(Camera, DefaultBordersHoldTheViewOffTheWorldEdge) {
    SimScope s;
    start_view();
    scene.world_width = 4000;
    scene.world_height = 3000;
    place_view(1000, 1000);
    actors(1).pos_x = 100;  // the margins would put left at -379
    actors(1).pos_y = 2990;
    update_camera();
    EXPECT_EQ(camera.left, 25);
    EXPECT_EQ(camera.right, 984);
    EXPECT_EQ(camera.bottom, 2999);
    EXPECT_EQ(camera.top, 2460);
}

TEST(Camera, AViewSmallerThanTheScreenKeepsItsSize) {
    SimScope s;
    start_view();
    scene.world_width = 4000;
    scene.world_height = 3000;
    camera.width = 480;
    camera.height = 270;
    place_view(-100, -100);  // the world clamp would move this
    actors(1).pos_x = 139;   // column 239 of the view, row 135
    actors(1).pos_y = 35;
    set_camera_limits(1, -1000, -1000, 5000, 5000);
    update_camera();
    EXPECT_EQ(camera.width, 480);
    EXPECT_EQ(camera.height, 270);
    EXPECT_EQ(camera.left, -100);
    EXPECT_EQ(camera.right, 379);
    EXPECT_EQ(camera.top, -100);
    EXPECT_EQ(camera.bottom, 169);
}

TEST(Camera, LimitsSetAndClear) {
    SimScope s;
    set_camera_limits(1, 0, 0, 959, 549);
    EXPECT_EQ(camera.custom_limits, 1);
    EXPECT_EQ(camera.limit_left, 0);
    EXPECT_EQ(camera.limit_top, 0);
    EXPECT_EQ(camera.limit_right, 959);
    EXPECT_EQ(camera.limit_bottom, 549);
    set_camera_limits(1, 1.5, 2.5, 3.5, -2.5);
    EXPECT_EQ(camera.limit_left, 2);
    EXPECT_EQ(camera.limit_top, 2);
    EXPECT_EQ(camera.limit_right, 4);
    EXPECT_EQ(camera.limit_bottom, -2);
    set_camera_limits(0, 5, 6, 7, 8);
    EXPECT_EQ(camera.custom_limits, 0);
    EXPECT_EQ(camera.limit_left, 0);
    EXPECT_EQ(camera.limit_top, 0);
    EXPECT_EQ(camera.limit_right, 0);
    EXPECT_EQ(camera.limit_bottom, 0);
}

TEST(Camera, ClampBoxMovesActorOneBeforeTheView) {
    struct Case {
        double x, want_x;
    };
    const Case cases[] = {{350, 300}, {250, 250}, {300, 300}, {-40, -40}};
    for (const Case& c : cases) {
        SimScope s;
        start_view();
        set_camera_target(1, 0, 0, 4);
        set_clamp_box(0, 300, 0, 0);  // only a right bound
        actors(1).pos_x = c.x;
        actors(1).pos_y = 5000;
        update_camera();
        EXPECT_EQ(actors(1).pos_x, c.want_x);
        EXPECT_EQ(actors(1).pos_y, 5000);
    }
}

TEST(Camera, ModeFourBuildsTheClampBoxFromActorOne) {
    SimScope s;
    start_view();
    place_view(0, 0);
    scene.world_width = 4000;
    scene.world_height = 3000;
    actors(1).pos_x = 1000;

    set_camera_target(4, -100, 50, 4);  // left offset: a lower bound at the view's left
    EXPECT_EQ(camera.clamp_min_x, 0);
    EXPECT_EQ(camera.target_x, 900);
    EXPECT_EQ(camera.target_y, 50);
    EXPECT_EQ(camera.follow_mode, 1);

    set_camera_target(4, 200, 60, 4);  // right offset: bound at pos + offset, at most the view's right
    EXPECT_EQ(camera.clamp_max_x, 959);
    EXPECT_EQ(camera.target_x, 0);  // 959 - (960 - 1)
    EXPECT_EQ(camera.target_y, 60);
}
