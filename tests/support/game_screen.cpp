/*
 * Helpers for tests that draw on the screen the fuzz harness opens: they register sprite sheets,
 * compose a frame and read pixels back from it or from the frame texture.
 */
#include "support/game_screen.h"

#include <gtest/gtest.h>

#include "core/data_model.h"
#include "fuzz/harness.h"
#include "media/display.h"
#include "media/images.h"
#include "support/image_helpers.h"

// The surfaces are the fuzz harness's, so that both see the same screen.
void set_up_game_screen() { ASSERT_TRUE(open_game_screen()) << "the test font"; }

int32_t register_sheet(int number, int w, int h, int cells, const std::function<uint32_t(int, int)>& fn) {
    const int32_t handle = make_hardware_image(w * cells, h, fn);
    images(number).cell_width = static_cast<int16_t>(w);
    images(number).cell_height = static_cast<int16_t>(h);
    images(number).handle = handle;
    return handle;
}

ShownFrame show_frame() {
    display_frame();
    ShownFrame f;
    EXPECT_TRUE(take_latest_frame(f));
    return f;
}

uint32_t frame_pixel(const ShownFrame& f, int x, int y) {
    // Pixels run row by row, width to a row; at() throws for an index past the end.
    return f.pixels.at(static_cast<size_t>(y) * f.width + x);
}

uint32_t texture_pixel(int x, int y) { return pixel_at(textures(0).handle, x, y); }
