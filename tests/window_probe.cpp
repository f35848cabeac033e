// A small windowed program for the window test: it shows a known picture,
// prints every scan code and key text it reads, and acts on a few keys the way the game
// does ("1" full screen, Esc quits) or to raise an error report ("E").
#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

#include "media/clock.h"
#include "media/display.h"
#include "media/error_report.h"
#include "media/images.h"
#include "media/keyboard.h"
#include "media/window.h"

namespace {

constexpr int W = 960, H = 540;

// The picture, drawn with the image operations into the current
// destination: quadrants red, green, blue and white; a one-pixel
// black-and-white checker at (100..109, 100..109) that any blur or offset
// would spoil; the top-left corner pixel (16,32,48) and the bottom-right one
// in the given colour, which tells the two ways of showing apart.
void draw_quadrants() {
    draw_line(0, 0, W / 2 - 1, H / 2 - 1, rgb_colour(255, 0, 0), LINE_FILLED_BOX);
    draw_line(W / 2, 0, W - 1, H / 2 - 1, rgb_colour(0, 255, 0), LINE_FILLED_BOX);
    draw_line(0, H / 2, W / 2 - 1, H - 1, rgb_colour(0, 0, 255), LINE_FILLED_BOX);
    draw_line(W / 2, H / 2, W - 1, H - 1, rgb_colour(255, 255, 255), LINE_FILLED_BOX);
}

void draw_details(uint32_t last_corner) {
    for (int y = 100; y < 110; ++y)
        for (int x = 100; x < 110; ++x)
            draw_line(x, y, x, y, ((x + y) & 1) ? rgb_colour(255, 255, 255) : rgb_colour(0, 0, 0),
                      LINE_FILLED_BOX);
    draw_line(0, 0, 0, 0, rgb_colour(16, 32, 48), LINE_FILLED_BOX);
    draw_line(W - 1, H - 1, W - 1, H - 1, last_corner, LINE_FILLED_BOX);
}

void say(const char* format, int value) {
    std::printf(format, value);
    std::printf("\n");
    std::fflush(stdout);
}

bool fixed_size = false;  // "fixed" on the command line: not resizable

void probe_settings() {
    set_window_resizable(!fixed_size);
    set_window_stretch_smooth(true);
}

void probe_program() {
    set_window_title("The Tarvel Strell");
    char folder[4096];
    if (getcwd(folder, sizeof folder)) std::printf("folder %s\n", folder);
    say("ready %d", 0);
    mouse_hide();
    say("window %d", 1);
    // F12: a visible page with the whole picture, shown by the window on its
    // own. F11: the quadrants move to a hardware image put onto hardware
    // layer 0 every frame, the details stay on the page over it, and every
    // frame is handed over with display_frame.
    int32_t page = 0, texture = 0;
    int last = read_port(0x60);
    for (;;) {
        if (texture) {
            put_image(0, 0, W - 1, H - 1, texture, NO_IMAGE, 0, 0, W - 1, H - 1, false);
            display_frame();
        }
        for (int code = read_port(0x60); code != last; code = read_port(0x60)) {
            last = code;
            say("code %d", code);
            if (code == 88 && !page) {
                page = new_image(W, H, 32);
                set_screen(page);
                set_dest_image(page);
                draw_quadrants();
                draw_details(rgb_colour(64, 80, 96));
            }
            if (code == 87 && page && !texture) {
                int32_t source = new_image(W, H, 32);
                set_dest_image(source);
                draw_quadrants();
                texture = copy_image(source, IMAGE_HARDWARE);
                free_image(source);
                set_dest_image(page);
                clear_image(0, 0);
                draw_details(rgb_colour(96, 80, 64));
                set_display_order(2, 1, 0, 0);
            }
            if (code == 2) {
                set_fullscreen(get_fullscreen() > 0 ? FULLSCREEN_OFF : FULLSCREEN_SQUARE, true);
                say("fullscreen %d", get_fullscreen());
            }
            if (code == 18) {
                report_error(53);
                say("continued %d", 53);
            }
            if (code == 1) return;
        }
        for (std::string text = read_key_text(); !text.empty(); text = read_key_text()) {
            std::printf("text [%s]\n", text.c_str());
            std::fflush(stdout);
        }
        delay_seconds(0.016);
    }
}

}  // namespace

int main(int argc, char** argv) {
    fixed_size = argc > 1 && std::string(argv[1]) == "fixed";
    return run_windowed_program(probe_settings, probe_program);
}
