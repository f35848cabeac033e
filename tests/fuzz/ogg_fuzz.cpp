// Sounds of any content: a sound that is decoded to its end, plays and
// closes, or handle 0 without an error.
#include "fuzz/harness.h"
#include "media/sim_sound.h"
#include "media/sound.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    enter_fuzz_folder(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzRun s;
    write_file("sound.ogg", std::string(reinterpret_cast<const char*>(data), size));
    // Effects and the music stream open with different capabilities.
    const int32_t h = sound_open("sound.ogg", size % 2 ? "SYNC" : "VOL,PAUSE");
    if (h < 0) fail_on("sound_open gave handle " + std::to_string(h));
    if (h > 0) {
        // A song decodes past its first seconds in the background; all of
        // it is the decoder's input.
        sim_sound_wait_decoded(h);
        sound_play(h);
        sound_close(h);
    }
    fail_on(s.sim.errors.empty() ? "" : "sound_open reported error " + std::to_string(s.sim.errors[0]));
    return 0;
}
