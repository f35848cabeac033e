// Pictures of any content: a real image or -1 without an error, the same
// as a software and a hardware image, and drawable.
#include "fuzz/harness.h"
#include "media/images.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    enter_fuzz_folder(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzRun s;
    write_file("picture.imf", std::string(reinterpret_cast<const char*>(data), size));
    // A loaded picture is a handle below -1, and a file that does not decode must give exactly -1,
    // so 0 or any non-negative handle fails the run.
    const int32_t soft = load_image("picture.imf", IMAGE_SOFTWARE);
    if (soft != -1) {
        if (soft >= -1) fail_on("load_image gave handle " + std::to_string(soft));
        const int w = image_width(soft), h = image_height(soft);
        if (w <= 0 || h <= 0) fail_on("a loaded picture of no size");
        const int32_t page = new_image(64, 64, 32);
        set_dest_image(page);
        // Placed at minus half its size, so the picture hangs off the 64 x 64 page's top-left
        // corner and drawing must clip it.
        put_image_at(-w / 2.0, -h / 2.0, soft);
        free_image(soft);

        // Loaded again from the same file, it must give the same size.
        const int32_t hard = load_image("picture.imf", IMAGE_HARDWARE);
        if (hard >= -1 || image_width(hard) != w || image_height(hard) != h)
            fail_on("the hardware image differs from the software one");
        free_image(hard);
    }
    // Refusing a picture must stay silent.
    fail_on(s.sim.errors.empty() ? "" : "load_image reported error " + std::to_string(s.sim.errors[0]));
    return 0;
}
