// A small windowed program for the window test: it shows a known picture,
// prints every scan code and key text it reads, and acts on a few keys the way the game
// does ("1" full screen, Esc quits) or to raise an error report ("E").
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "media/clock.h"
#include "media/display.h"
#include "media/error_report.h"
#include "media/frame_handover.h"
#include "media/keyboard.h"
#include "media/window.h"

namespace {

constexpr int W = 960, H = 540;

// Quadrants red, green, blue and white; a one-pixel black-and-white checker
// at (100..109, 100..109) that any blur or offset would spoil; marked corners.
std::vector<uint32_t> probe_picture() {
    std::vector<uint32_t> p(W * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            uint32_t c;
            if (y < H / 2) c = x < W / 2 ? 0xFFFF0000u : 0xFF00FF00u;
            else c = x < W / 2 ? 0xFF0000FFu : 0xFFFFFFFFu;
            if (x >= 100 && x < 110 && y >= 100 && y < 110) c = ((x + y) & 1) ? 0xFFFFFFFFu : 0xFF000000u;
            p[y * W + x] = c;
        }
    p[0] = 0xFF102030u;
    p[W * H - 1] = 0xFF405060u;
    return p;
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
    std::vector<uint32_t> picture = probe_picture();
    say("ready %d", 0);
    mouse_hide();
    say("window %d", 1);
    bool showing = false;
    int last = read_port(0x60);
    for (;;) {
        // The picture is first handed over only after F12, so the test can
        // see the window's first size.
        if (showing) publish_frame(picture.data(), W, H);
        for (int code = read_port(0x60); code != last; code = read_port(0x60)) {
            last = code;
            say("code %d", code);
            if (code == 88) showing = true;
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
