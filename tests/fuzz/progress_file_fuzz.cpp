// "comp.dat" of any content, read, saved and read back.
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    enter_fuzz_folder(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzRun s;
    fail_on(check_progress_round_trip(std::string(reinterpret_cast<const char*>(data), size)));
    return 0;
}
