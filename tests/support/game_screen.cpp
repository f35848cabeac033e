#include "support/game_screen.h"

#include <gtest/gtest.h>

#include "core/data_model.h"
#include "media/display.h"
#include "media/images.h"
#include "support/image_helpers.h"

namespace {
const char* const FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf";
}

void set_up_game_screen() {
    screen.width = 960;
    screen.height = 540;
    screen.depth = 32;
    global_scale = 1.0;
    screen_image = new_image(960, 540, 32);
    set_screen(screen_image);
    set_dest_image(screen_image);
    const int32_t blank = new_image(960, 540, 32);
    textures(0).handle = copy_image(blank, IMAGE_HARDWARE);
    free_image(blank);
    set_display_order(2, 1, 0, 0);
    fonts(2) = load_font(FONT, 12, "monospace,bold");
    ASSERT_GT(fonts(2), 0) << "the test font " << FONT;
    camera.width = 960;
    camera.height = 540;
    place_camera(0, 0);
}

void place_camera(float left, float top) {
    camera.left = left;
    camera.top = top;
    camera.right = left + camera.width - 1;
    camera.bottom = top + camera.height - 1;
}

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
    return f.pixels.at(static_cast<size_t>(y) * f.width + x);
}

uint32_t texture_pixel(int x, int y) { return pixel_at(textures(0).handle, x, y); }
