// One run of a fuzz target's entry outside libFuzzer, for the regression
// limits test: the target's set-up, then its entry on the bytes of the file
// named by the one argument, or on no bytes at all without one (the same run
// without the input, which the test measures the input against). A broken
// rule aborts, as in the fuzz build.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
    // Makes the path absolute before it changes to its own folder.
    LLVMFuzzerInitialize(&argc, &argv);
    std::vector<uint8_t> bytes;
    if (argc > 1) {
        std::ifstream in(argv[1], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", argv[1]);
            return 2;
        }
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    return 0;
}
