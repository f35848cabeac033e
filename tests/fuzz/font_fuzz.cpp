// Font files of any content: a font that prints, or -1 without an error.
#include "core/data_model.h"
#include "fuzz/harness.h"
#include "media/images.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    enter_fuzz_folder(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzRun s;
    write_file("font.ttf", std::string(reinterpret_cast<const char*>(data), size));
    // The game's two fonts: the 12-pixel one and a large one.
    for (int height : {12, 40}) {
        const int32_t font = load_font("font.ttf", height, "monospace,bold");
        if (font == -1) continue;
        if (font <= 0) fail_on("load_font gave handle " + std::to_string(font));
        const int32_t page = new_image(200, 60, 32);
        set_dest_image(page);
        set_font(font);
        set_print_mode(2, page);
        set_colour(rgb_colour(255, 255, 255));
        print_text_at(2, 2, "The Tarvel Strell 0123456789 .,-");
        print_text_at(-30, 40, std::string("\x01\x7f\x80\xff", 4));
        free_image(page);
    }
    fail_on(s.sim.errors.empty() ? "" : "font use reported error " + std::to_string(s.sim.errors[0]));
    return 0;
}
