// Text files of any content through the item and number readers, which read
// the script file and "comp.dat".
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    enter_fuzz_folder(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzRun s;
    fail_on(check_item_and_number_readers(std::string(reinterpret_cast<const char*>(data), size)));
    return 0;
}
