#include "core/loading.h"

#include "core/data_model.h"
#include "core/image_table_file.h"
#include "core/numeric.h"
#include "core/progress_file.h"
#include "media/display.h"
#include "media/files.h"
#include "media/images.h"
#include "media/sound.h"
#include "media/text.h"

namespace {

constexpr int16_t SCRIPT_KINDS = 13;      // kinds 0 to 12 come from the file
constexpr int16_t PROGRESS_STEPS = 12;    // the bar's denominator
constexpr int16_t BAR_HEIGHT = 20;

// Frame scripts hold their positions in 16 bits, so the format allows no
// script longer than this. A longer item in the script file is cut to its
// first 32,767 characters when it is read, so the interpreter and the sprite
// drawing only ever see scripts within the format.
constexpr size_t LONGEST_SCRIPT = 32767;

}  // namespace

void load_game_data() {
    read_progress_file();
    on_progress_read();

    read_image_table(1, "data/" + std::string("tarvel1") + ".dat");
    for (long i = 0; i <= 100; ++i) {
        images.at(i).handle = 0;
        apply_image_name_rule(images.at(i));
    }

    const int32_t logo = load_image("tarvel/logo.jpg", IMAGE_SOFTWARE);
    set_dest_image(0);
    draw_line(0, 0, screen.width, screen.height, rgb_colour(255, 255, 255), LINE_FILLED_BOX);
    put_image_at(0, 0, logo);

    file_open(2, "data/tarvelx.dat", FILE_INPUT);
    for (int16_t kind = 0; kind < SCRIPT_KINDS; ++kind) {
        // The bar is drawn before each kind is read, so it reaches the full
        // width before the last kind (and is clipped on that last draw).
        int16_t n = to_integer(kind + 1);
        int16_t total = PROGRESS_STEPS;
        draw_load_progress(n, total);
        for (int16_t action = 0; action <= 100; ++action) {
            for (int16_t frame = 0; frame <= 100; ++frame) {
                std::string& script = scripts.at(kind, action, frame);
                script = file_input_text(2);
                if (script.size() > LONGEST_SCRIPT) script.resize(LONGEST_SCRIPT);
            }
        }
    }
    file_close(2);

    free_image(logo);
    // Not handed over: the display keeps the full bar until the title's
    // first frame.
    clear_image(1);

    load_sounds();
}

void on_progress_read() {}

void draw_load_progress(int16_t& n, int16_t& total) {
    set_dest_image(0);
    draw_line(0, screen.height - BAR_HEIGHT, screen.width, screen.height, col_black, LINE_FILLED_BOX);
    draw_line(0, screen.height - BAR_HEIGHT, INT(static_cast<double>(n) / total * screen.width), screen.height,
              col_red, LINE_FILLED_BOX);
    display_frame();
}

void load_sounds() {
    float n = 0;
    for (;;) {
        n = n + 1;
        const std::string name = "tarvel/oto" + string_trim_left(single_to_text(n)) + ".ogg";
        if (!file_exists(name)) break;
        // "SYNC" lets an effect overlap itself.
        sounds(n) = to_single(sound_open(name, "SYNC"));
    }
}

void free_all_images() {
    for (long i = 0; i <= 100; ++i) {
        if (images.at(i).handle != 0) free_image(images.at(i).handle);
    }
}

void load_texture(int32_t& index, std::string& file_name, int32_t& a, int32_t& b, int32_t& c, int32_t& d) {
    file_name = "./dovekarn/" + string_trim_right(file_name);
    const float i = to_single(index);
    textures(i).handle = load_image(file_name, IMAGE_HARDWARE);
    textures(i).setting_2 = to_integer(a);
    textures(i).setting_3 = to_integer(b);
    textures(i).setting_4 = to_integer(c);
    textures(i).setting_1 = to_integer(d);
    textures(i).width = to_integer(image_width(textures(i).handle));
    textures(i).height = to_integer(image_height(textures(i).handle));
}
