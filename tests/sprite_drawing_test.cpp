#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

#include "actors/sprite_drawing.h"
#include "core/data_model.h"
#include "media/display.h"
#include "media/images.h"
#include "media/sim_backend.h"
#include "support/game_screen.h"
#include "support/image_helpers.h"

namespace {

constexpr int SHEET = 5;

Actor actor_at(double x, double y, int16_t facing) {
    Actor a;
    a.kind = 1;
    a.pos_x = x;
    a.pos_y = y;
    a.facing = facing;
    return a;
}

// Draws one actor and carries out the queued sprite work.
void draw(const Actor& a, const std::string& script) {
    draw_actor_frame(a, script);
    display_frame();
}

// The whole frame texture against an expectation (0 where nothing may be
// drawn), reporting the first difference and how many there are.
::testing::AssertionResult texture_is(const std::function<uint32_t(int, int)>& want) {
    int bad = 0;
    std::ostringstream first;
    for (int y = 0; y < 540; ++y)
        for (int x = 0; x < 960; ++x) {
            const uint32_t got = texture_pixel(x, y), expected = want(x, y);
            if (got != expected && bad++ == 0)
                first << "first at (" << x << ", " << y << "): got " << std::hex << got << " want " << expected
                      << std::dec;
        }
    if (bad == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << bad << " pixels differ, " << first.str();
}

// Every pixel of the rectangle is one colour.
::testing::AssertionResult region_is(int x0, int y0, int x1, int y1, uint32_t colour) {
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (texture_pixel(x, y) != colour)
                return ::testing::AssertionFailure()
                       << "(" << x << ", " << y << ") is " << std::hex << texture_pixel(x, y) << " not " << colour;
    return ::testing::AssertionSuccess();
}

// Cell 3 of a 40 x 60 sheet whose pixels each have their own colour, so a
// drawn pixel tells which source pixel it came from.
struct PlainCase {
    const char* what;
    int16_t facing;
    const char* script;
    float camera_left, camera_top;
    int left, top;  // where the cell must land in the frame texture
    bool mirrored;
};

}  // namespace

TEST(SpriteDrawing, CellLandsPixelForPixelMirroredAndShifted) {
    const PlainCase cases[] = {
        {"as authored", 2, "fgg5i3x0y0r0s0a0fn", 0, 0, 80, 340, false},
        {"mirrored", 1, "fgg5i3x0y0r0s0a0fn", 0, 0, 80, 340, true},
        {"mirrored, offset 10", 1, "fgg5i3x10y0fn", 0, 0, 70, 340, true},
        {"as authored, offset 10", 2, "fgg5i3x10y0fn", 0, 0, 90, 340, false},
        // Any facing but 2 mirrors the cell; only 1 negates the offset.
        {"facing 0, offset 10", 0, "fgg5i3x10y0fn", 0, 0, 90, 340, true},
        {"vertical offset", 2, "fgg5i3x0y-20fn", 0, 0, 80, 320, false},
        {"through the camera", 2, "fgg5i3fn", 30, 100, 50, 240, false},
        // "a" sends the entry through the triangles with the same footprint.
        {"a = 1", 2, "fgg5i3x0y0r0s0a1fn", 0, 0, 80, 340, false},
        {"a = 1 mirrored", 1, "fgg5i3a1fn", 0, 0, 80, 340, true},
        {"a = 1 through the camera, offset", 2, "fgg5i3x10a1fn", 30, 100, 60, 240, false},
    };
    for (const PlainCase& c : cases) {
        SCOPED_TRACE(c.what);
        SimScope s;
        set_up_game_screen();
        register_sheet(SHEET, 40, 60, 4, position_colour);
        place_camera(c.camera_left, c.camera_top);
        draw(actor_at(100, 400, c.facing), c.script);
        EXPECT_TRUE(texture_is([&](int x, int y) -> uint32_t {
            if (x < c.left || x > c.left + 39 || y < c.top || y > c.top + 59) return 0;
            const int col = c.mirrored ? c.left + 39 - x : x - c.left;
            return position_colour(80 + col, y - c.top);
        }));
        EXPECT_TRUE(s.sim.errors.empty());
    }
}

TEST(SpriteDrawing, EntriesAreDrawnInOrderLaterOnTop) {
    SimScope s;
    set_up_game_screen();
    register_sheet(SHEET, 40, 60, 2, [](int x, int) { return x < 40 ? 0xFF0000FFu : 0xFF00FF00u; });
    // The second entry takes its missing "y" from nothing later: 0.
    draw(actor_at(100, 400, 2), "fdt4fn fgg5i1x0y0 g5i2x20fn");
    EXPECT_TRUE(region_is(80, 340, 99, 399, 0xFF0000FFu));
    EXPECT_TRUE(region_is(100, 340, 139, 399, 0xFF00FF00u));
    EXPECT_EQ(texture_pixel(79, 370), 0u);
    EXPECT_EQ(texture_pixel(140, 370), 0u);
}

namespace {

// A cell in four quadrants, to see where its corners go when it turns.
constexpr uint32_t TOP_LEFT = 0xFFFF0000u, TOP_RIGHT = 0xFF00FF00u, BOTTOM_LEFT = 0xFF0000FFu,
                   BOTTOM_RIGHT = 0xFFFFFF00u, OTHER_CELL = 0xFF808080u;

uint32_t quadrant_sheet(int x, int y) {
    if (x < 40) return OTHER_CELL;
    const bool right = x - 40 >= 20, bottom = y >= 30;
    return bottom ? (right ? BOTTOM_RIGHT : BOTTOM_LEFT) : (right ? TOP_RIGHT : TOP_LEFT);
}

}  // namespace

TEST(SpriteDrawing, QuarterTurnTurnsTheTopEdgeClockwiseAndMirroredTheOtherWay) {
    struct Case {
        int16_t facing;
        // Quadrants of the turned picture: top left, top right, bottom left,
        // bottom right.
        uint32_t tl, tr, bl, br;
    };
    // Facing 2: the top edge goes to the right side. Facing 1: the cell is
    // mirrored and turned the other way, so the top edge goes to the left.
    const Case cases[] = {
        {2, BOTTOM_LEFT, TOP_LEFT, BOTTOM_RIGHT, TOP_RIGHT},
        {1, TOP_LEFT, BOTTOM_LEFT, TOP_RIGHT, BOTTOM_RIGHT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.facing);
        SimScope s;
        set_up_game_screen();
        register_sheet(SHEET, 40, 60, 2, quadrant_sheet);
        draw(actor_at(100, 400, c.facing), "fgg5i2r90fn");
        // The turned cell is 60 wide and 40 high, centred 30 rows above the
        // anchor: columns 70 to 129, rows 350 to 389. Its corners are moved
        // by the one-pixel steps of the right and bottom vertices, so only
        // the insides of the quadrants are probed whole.
        EXPECT_TRUE(region_is(72, 352, 97, 367, c.tl));
        EXPECT_TRUE(region_is(102, 352, 127, 367, c.tr));
        EXPECT_TRUE(region_is(72, 372, 97, 387, c.bl));
        EXPECT_TRUE(region_is(102, 372, 127, 387, c.br));
        // Nothing of the other cell, nothing outside the vertices' box.
        EXPECT_TRUE(texture_is([&](int x, int y) -> uint32_t {
            const uint32_t p = texture_pixel(x, y);
            if (p == OTHER_CELL) return 1;
            if (x < 69 || x > 130 || y < 349 || y > 390) return 0;
            return p;
        }));
        EXPECT_TRUE(s.sim.errors.empty());
    }
}

TEST(SpriteDrawing, ScaleOneDrawsTwiceTheSizeStandingOnTheAnchor) {
    struct Case {
        const char* what;
        const char* script;
        float camera_left;
        int left;
    };
    const Case cases[] = {
        {"centred on the anchor", "fgg5i3s1fn", 0, 60},
        // The scale also doubles the entry's offset ...
        {"offset 10", "fgg5i3x10s1fn", 0, 80},
        // ... measured between the view-relative anchor and the world
        // position, so the camera's left enters it too.
        {"offset 10, camera at 30", "fgg5i3x10s1fn", 30, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimScope s;
        set_up_game_screen();
        register_sheet(SHEET, 40, 60, 4, position_colour);
        place_camera(c.camera_left, 0);
        draw(actor_at(100, 400, 2), c.script);
        // 80 columns and 120 rows, the bottom row just above the anchor.
        const int l = c.left, r = c.left + 79;
        EXPECT_TRUE(texture_is([&](int x, int y) -> uint32_t {
            const uint32_t p = texture_pixel(x, y);
            const bool inside = x >= l && x <= r && y >= 280 && y <= 399;
            return inside ? (p == 0 ? 1 : p) : 0;
        }));
        // The corners of the cell on the corners of the picture.
        EXPECT_EQ(texture_pixel(l, 280), position_colour(80, 0));
        EXPECT_EQ(texture_pixel(r, 280), position_colour(119, 0));
        EXPECT_EQ(texture_pixel(l, 399), position_colour(80, 59));
        EXPECT_EQ(texture_pixel(r, 399), position_colour(119, 59));
    }
}

TEST(SpriteDrawing, CullingIsStrictAtEveryEdgeOfTheView) {
    // The sheet never loaded, so an entry that gets past the culling is
    // reported (258) and one that is culled is not.
    struct Case {
        const char* what;
        double x, y;
        const char* script;
        bool drawn;
    };
    // View: columns 200 to 1159, rows 100 to 639; the cell is 40 x 60 and
    // its box reaches two rows below the anchor.
    const Case cases[] = {
        {"right edge on the view's left", 181, 400, "fgg5i1fn", false},
        {"one column into the view", 182, 400, "fgg5i1fn", true},
        {"left edge on the view's right", 1179, 400, "fgg5i1fn", false},
        {"one column in from the right", 1178, 400, "fgg5i1fn", true},
        {"bottom on the view's top", 400, 98, "fgg5i1fn", false},
        {"one row in from the top", 400, 99, "fgg5i1fn", true},
        {"top on the view's bottom", 400, 699, "fgg5i1fn", false},
        {"one row in from the bottom", 400, 698, "fgg5i1fn", true},
        // The box ignores rotation: turned, the cell would reach in.
        {"turned, box just outside", 181, 400, "fgg5i1r90fn", false},
        {"the offset counts", 171, 400, "fgg5i1x11fn", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimScope s;
        set_up_game_screen();
        images(SHEET).cell_width = 40;
        images(SHEET).cell_height = 60;
        images(SHEET).handle = -1;
        place_camera(200, 100);
        const Actor a = actor_at(c.x, c.y, 2);
        draw(a, c.script);
        EXPECT_EQ(s.sim.errors.size(), c.drawn ? 1u : 0u);
        // The hand-over values are written before the culling.
        EXPECT_EQ(draw_x, static_cast<float>(a.pos_x));
        EXPECT_EQ(draw_y, static_cast<float>(a.pos_y));
    }
}

TEST(SpriteDrawing, SpriteOverlappingTheViewByOneColumnShowsThatColumn) {
    SimScope s;
    set_up_game_screen();
    register_sheet(SHEET, 40, 60, 1, position_colour);
    place_camera(200, 100);
    draw(actor_at(182, 400, 2), "fgg5i1fn");
    // Texture columns -38 to 1: the cell's last two columns.
    EXPECT_TRUE(texture_is([](int x, int y) -> uint32_t {
        return x <= 1 && y >= 240 && y <= 299 ? position_colour(38 + x, y - 240) : 0;
    }));
}

namespace {

// Sheets whose cells are 4 x 4 and coloured by image and cell number.
uint32_t cell_colour(int image, int cell) {
    return 0xFF000000u | static_cast<uint32_t>(image) << 16 | static_cast<uint32_t>(cell) << 8;
}

struct Drawn {
    int image = 0, cell = 0, left = 0;
};

// Which cell of which sheet landed on the anchor's row, and its left column.
Drawn drawn_cell(int row) {
    for (int x = 0; x < 960; ++x) {
        const uint32_t p = texture_pixel(x, row);
        if (p != 0) return Drawn{static_cast<int>(p >> 16 & 0xFF), static_cast<int>(p >> 8 & 0xFF), x};
    }
    return Drawn{};
}

}  // namespace

TEST(SpriteDrawing, SpecialImagesShowTheSongsState) {
    struct Case {
        const char* what;
        const char* script;
        int scene_code;
        float hits;
        int16_t response_interval;
        int16_t steps_left;  // response_step - beat_step
        int16_t partner_action;
        int16_t facing;
        Drawn want;
    };
    // Actor at (400, 300): an unmoved 4-pixel cell starts at column 398.
    // A response total of 35 puts the clear threshold at 26.
    const Case cases[] = {
        {"24 failed", "fgg24i1fn", 1, 26, 4, 0, 0, 2, {24, 3, 398}},
        {"24 cleared", "fgg24i1fn", 1, 27, 4, 0, 0, 2, {24, 2, 398}},
        {"24 perfect", "fgg24i1fn", 1, 35, 4, 0, 0, 2, {24, 1, 398}},
        {"24 stage 2 failed", "fgg24i9fn", 2, 0, 4, 0, 0, 2, {24, 6, 398}},
        {"24 stage 4 stays on 24", "fgg24i1fn", 4, 26, 4, 0, 0, 2, {24, 12, 398}},
        {"24 stage 5 failed on 26", "fgg24i1fn", 5, 26, 4, 0, 0, 2, {26, 3, 398}},
        {"24 stage 5 cleared on 26", "fgg24i1fn", 5, 27, 4, 0, 0, 2, {26, 2, 398}},
        {"24 stage 5 perfect on 26", "fgg24i1fn", 5, 35, 4, 0, 0, 2, {26, 1, 398}},
        {"24 stage 6 perfect on 26", "fgg24i1fn", 6, 35, 4, 0, 0, 2, {26, 4, 398}},
        {"24 through the triangles", "fgg24i1a1fn", 5, 35, 4, 0, 0, 2, {26, 1, 398}},
        {"25 failed", "fgg25i1fn", 1, 26, 4, 0, 0, 2, {25, 3, 398}},
        {"25 cleared", "fgg25i1fn", 1, 27, 4, 0, 0, 2, {25, 2, 398}},
        {"25 perfect", "fgg25i1fn", 1, 35, 4, 0, 0, 2, {25, 1, 398}},
        {"25 cell 2 kept", "fgg25i2fn", 1, 35, 4, 0, 0, 2, {25, 2, 398}},
        {"25 cell 3 kept", "fgg25i3fn", 1, 27, 4, 0, 0, 2, {25, 3, 398}},
        {"23 on the title", "fgg23i2fn", 0, 0, 4, 0, 0, 2, {23, 1, 398}},
        {"23 on the map: cell 0, nothing", "fgg23i2fn", -1, 0, 4, 0, 0, 2, {0, 0, 0}},
        {"23 in stage 2", "fgg23i2fn", 2, 0, 4, 0, 0, 2, {23, 3, 398}},
        {"23 other cells kept", "fgg23i1fn", 2, 0, 4, 0, 0, 2, {23, 1, 398}},
        {"22 after the fifteenth hit", "fgg22i1fn", 1, 15, 4, 0, 0, 2, {22, 4, 398}},
        {"22 cell 3 after the fifteenth hit", "fgg22i3fn", 1, 15, 4, 0, 0, 2, {22, 6, 398}},
        {"22 cell 4 kept", "fgg22i4fn", 1, 15, 4, 0, 0, 2, {22, 4, 398}},
        {"22 before the fifteenth hit", "fgg22i1fn", 1, 14, 4, 0, 0, 2, {22, 1, 398}},
        {"22 interval 2", "fgg22i7fn", 1, 0, 2, 0, 0, 2, {22, 12, 398}},
        {"22 interval 8", "fgg22i7fn", 1, 0, 8, 0, 0, 2, {22, 8, 398}},
        {"22 interval 16", "fgg22i7fn", 1, 0, 16, 0, 0, 2, {22, 9, 398}},
        {"22 interval 4 keeps 7", "fgg22i7fn", 1, 0, 4, 0, 0, 2, {22, 7, 398}},
        {"20 grows from cell 1", "fgg20i1fn", 1, 27, 4, 0, 0, 2, {20, 25, 398}},
        {"20 grows from cell 2", "fgg20i2fn", 1, 27, 4, 0, 0, 2, {20, 26, 398}},
        {"20 cell 3 kept", "fgg20i3fn", 1, 27, 4, 0, 0, 2, {20, 3, 398}},
        {"20 five hits", "fgg20i1fn", 1, 5, 4, 0, 0, 2, {20, 5, 398}},
        {"20 two hits", "fgg20i1fn", 1, 2, 4, 0, 0, 2, {20, 1, 398}},
        // Cell 25 slides 20 pixels per beat step through the second half of
        // the response interval while actor 2 is in an action above 5.
        {"slide, 3 steps before", "fgg20i1fn", 1, 27, 4, 3, 6, 2, {20, 25, 398}},
        {"slide, 2 steps before", "fgg20i1fn", 1, 27, 4, 2, 6, 2, {20, 25, 398}},
        {"slide, 1 step before", "fgg20i1fn", 1, 27, 4, 1, 6, 2, {20, 25, 378}},
        {"slide, at the response step", "fgg20i1fn", 1, 27, 4, 0, 6, 2, {20, 25, 358}},
        {"slide, 1 step after", "fgg20i1fn", 1, 27, 4, -1, 6, 2, {20, 25, 338}},
        {"no slide in action 5", "fgg20i1fn", 1, 27, 4, 0, 5, 2, {20, 25, 398}},
        {"slide with an offset", "fgg20i25x10fn", 1, 0, 4, 0, 6, 2, {20, 25, 368}},
        // After the mirroring: the same direction for both facings.
        {"slide mirrored with an offset", "fgg20i25x10fn", 1, 0, 4, 0, 6, 1, {20, 25, 348}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimScope s;
        set_up_game_screen();
        for (int g : {20, 22, 23, 24, 25, 26})
            register_sheet(g, 4, 4, 40, [g](int x, int) { return cell_colour(g, x / 4 + 1); });
        scene.scene_code = static_cast<int8_t>(c.scene_code);
        beat.response_total = 35;
        beat.hits = c.hits;
        beat.response_interval = c.response_interval;
        beat.beat_step = 100;
        beat.response_step = static_cast<int16_t>(100 + c.steps_left);
        actors(2).action = c.partner_action;
        draw(actor_at(400, 300, c.facing), c.script);
        const Drawn got = drawn_cell(298);
        EXPECT_EQ(got.image, c.want.image);
        EXPECT_EQ(got.cell, c.want.cell);
        EXPECT_EQ(got.left, c.want.left);
        EXPECT_TRUE(s.sim.errors.empty());
    }
}

TEST(SpriteDrawing, BadImagesAreReportedAndTheNextEntryIsDrawn) {
    struct Case {
        const char* what;
        const char* script;
        std::vector<int> errors;
    };
    const Case cases[] = {
        {"image number above the table", "fgg101i1 g5i1fn", {9}},
        {"negative image number", "fgg-1i1 g5i1fn", {9}},
        {"failed load, plain", "fgg7i1 g5i1fn", {258}},
        {"failed load, turned: both triangles", "fgg7i1r45 g5i1r0fn", {258, 258}},
        {"freed image", "fgg8i1 g5i1fn", {258}},
        {"image the scene never loaded, plain", "fgg9i1 g5i1fn", {258}},
        {"image the scene never loaded, turned", "fgg9i1r45 g5i1r0fn", {258, 258}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimScope s;
        set_up_game_screen();
        register_sheet(SHEET, 40, 60, 1, position_colour);
        images(7).cell_width = 40;
        images(7).cell_height = 60;
        images(7).handle = -1;
        register_sheet(8, 40, 60, 1, position_colour);
        free_image(images(8).handle);
        images(9).cell_width = 40;
        images(9).cell_height = 60;
        images(9).handle = 0;
        draw(actor_at(100, 400, 2), c.script);
        EXPECT_EQ(s.sim.errors, c.errors);
        EXPECT_EQ(texture_pixel(80, 340), position_colour(0, 0));
        EXPECT_EQ(texture_pixel(119, 399), position_colour(39, 59));
    }
}

TEST(SpriteDrawing, ScriptsWithoutAGraphicsBlockDrawNothing) {
    struct Case {
        const char* script;
        bool drawn;
    };
    const Case cases[] = {
        {"", false},
        {"fdt4a2fn", false},
        {"fgg5i1", false},  // no end mark: an empty block
        // Without the tag, the text up to the first end mark is read, and
        // it has an entry marker.
        {"xg5i1fn", true},
        {"fdt1fnfgg5i1fnfgg5i1x300fn", true},  // only the first block counts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        SimScope s;
        set_up_game_screen();
        register_sheet(SHEET, 40, 60, 1, position_colour);
        draw(actor_at(100, 400, 2), c.script);
        EXPECT_EQ(texture_pixel(80, 340), c.drawn ? position_colour(0, 0) : 0u);
        EXPECT_EQ(texture_pixel(380, 340), 0u);
        EXPECT_TRUE(s.sim.errors.empty());
    }
}

namespace {

// The first drawn column of a row and the first drawn row of a column; -1
// when nothing is drawn there.
int first_column(int row) {
    for (int x = 0; x < 960; ++x)
        if (texture_pixel(x, row) != 0) return x;
    return -1;
}

int first_row(int column) {
    for (int y = 0; y < 540; ++y)
        if (texture_pixel(column, y) != 0) return y;
    return -1;
}

}  // namespace

// The camera shift and the scaled anchor distance are worked out in full
// precision and rounded only where they are kept. Each case puts a value a
// hair off a rounding point, where a 32-bit intermediate would land on it
// and round the other way.
TEST(SpriteDrawing, CameraShiftAndAnchorDistanceAreRoundedOnlyWhenKept) {
    struct Case {
        const char* what;
        const char* script;
        double x, y;          // actor position
        float left, top;      // camera
        int cell_width;
        int probe_row;        // first_column is checked on this row ...
        int want_column;
        int probe_column;     // ... and first_row on this column
        int want_row;
    };
    const float just_over_half = 0.5f + 0x1p-23f;
    const Case cases[] = {
        // 100 - 0.50000012 is 99.49999988: nearest 99, so the cell's left
        // column is 100 + 99 - 20.
        {"offset x past a camera left just over a half", "fgg5i3x100fn", 100, 400, just_over_half, 0, 40, 370,
         179, 190, 340},
        {"offset y past a camera top just over a half", "fgg5i3y100fn", 100, 400, 0, just_over_half, 40, 450,
         80, 90, 439},
        // Scale 2.5: the top vertex is 131 - 105 + (131 + 0.6) x 2.5 - 105
        // = 250 exactly, so row 250 is the cell's first.
        {"scaled, actor just above the world's top", "fgg5i1s2.5fn", 100, -0.6, 0, -132, 40, 300, 30, 100, 250},
        // The same along x with a 120-wide cell: the left vertex is
        // 131 - 210 + (131 + 0.6) x 2.5 = 250.
        {"scaled, actor just left of the world's left", "fgg5i1s2.5fn", -0.6, 400, -132, 0, 120, 300, 250, 400,
         190},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimScope s;
        set_up_game_screen();
        register_sheet(SHEET, c.cell_width, 60, 4, [](int, int) { return 0xFF336699u; });
        place_camera(c.left, c.top);
        draw(actor_at(c.x, c.y, 2), c.script);
        EXPECT_EQ(first_column(c.probe_row), c.want_column);
        EXPECT_EQ(first_row(c.probe_column), c.want_row);
        EXPECT_TRUE(s.sim.errors.empty());
    }
}
