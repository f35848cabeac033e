// Frame scripts through the interpreter, the actor table and the drawing of
// whole frames; the input format is the harness's (fuzz/harness.h).
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    enter_fuzz_folder(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fail_on(run_script_case(data, size));
    return 0;
}
