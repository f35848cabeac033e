// Text files of any content through the item and number readers, which read
// the script file and "comp.dat". An input that begins with byte 255 stands
// for the rest of it repeated to past 70,000 bytes: items longer than the
// item limit, cut against the same reference, and runs across the read
// buffer's end.
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    enter_fuzz_folder(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzRun s;
    std::string text(reinterpret_cast<const char*>(data), size);
    if (size > 1 && data[0] == 0xFF) {
        const std::string unit = text.substr(1);
        text.clear();
        while (text.size() < 70000) text += unit;
    }
    fail_on(check_item_and_number_readers(text));
    return 0;
}
