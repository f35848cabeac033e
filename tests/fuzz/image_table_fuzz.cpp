// The image table file through the loading steps and the image scans of the
// scenes: the names the scans open come from the damaged table.
#include <lodepng.h>

#include <cstdlib>

#include "core/image_table_file.h"
#include "fuzz/harness.h"
#include "media/images.h"
#include "stages/scene_setup.h"
#include "support/content_files.h"

namespace {

// A tiny picture under every name the shipped table holds, so that a table
// close to a real one loads real images, cheaply.
void place_named_pictures() {
    unsigned char* png = nullptr;
    size_t size = 0;
    const unsigned char pixels[4 * 4 * 4] = {255, 0, 0, 255};
    if (lodepng_encode32(&png, &size, pixels, 4, 4) != 0) std::abort();
    const std::string picture(reinterpret_cast<char*>(png), size);
    free(png);
    for (const ImageRecord& r : read_image_table(TARVEL_GAME_DIR "/data/tarvel1.dat"))
        if (!r.name.empty()) write_file(r.name, picture);
    write_file("tarvel/s0_0.imf", picture);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    enter_fuzz_folder(argc, argv);
    place_named_pictures();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzRun s;
    write_file("data/tarvel1.dat", std::string(reinterpret_cast<const char*>(data), size));
    read_image_table(1, "data/tarvel1.dat");
    for (long i = 0; i <= 100; ++i) {
        images.at(i).handle = 0;
        apply_image_name_rule(images.at(i));
    }
    // The title, the map, a stage, the title again (a fresh scan) and the
    // same stage twice (the second scan is skipped).
    for (float code : {0.0f, -1.0f, 3.0f, 0.0f, 2.0f, 2.0f}) {
        load_stage_images(code);
        for (long i = 0; i <= 100; ++i) {
            const int32_t h = images.at(i).handle;
            if (h < -1 && image_width(h) <= 0) fail_on("entry " + std::to_string(i) + " holds a handle that is no image");
            if (h > 0) fail_on("entry " + std::to_string(i) + " holds handle " + std::to_string(h));
        }
    }
    fail_on(unexpected_errors(s.sim.errors));
    return 0;
}
