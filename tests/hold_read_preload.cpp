// Preloaded into the real program by the window tests that must catch
// loading half-way: a read of the file whose path ends with HOLD_READ_FILE
// gives the bytes before offset HOLD_READ_AT, then waits until the file
// HOLD_READ_RELEASE exists before it reads on. The game refuses pipes at
// its data files, so a test can no longer hold it by feeding one slowly.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

namespace {

using ReadFn = ssize_t (*)(int, void*, size_t);

ReadFn real_read() {
    static ReadFn fn = reinterpret_cast<ReadFn>(dlsym(RTLD_NEXT, "read"));
    return fn;
}

bool is_held_file(int fd) {
    const char* suffix = getenv("HOLD_READ_FILE");
    if (suffix == nullptr || *suffix == '\0') return false;
    char link[64], path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0) return false;
    path[n] = '\0';
    const size_t len = strlen(suffix);
    return static_cast<size_t>(n) >= len && strcmp(path + n - len, suffix) == 0;
}

void wait_for_release() {
    const char* release = getenv("HOLD_READ_RELEASE");
    if (release == nullptr) return;
    const timespec tick{0, 10 * 1000 * 1000};
    while (access(release, F_OK) != 0) nanosleep(&tick, nullptr);
}

}  // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t count) {
    const char* at_text = getenv("HOLD_READ_AT");
    if (at_text != nullptr && is_held_file(fd)) {
        const off_t at = static_cast<off_t>(strtoll(at_text, nullptr, 10));
        const off_t offset = lseek(fd, 0, SEEK_CUR);
        if (offset >= 0 && offset < at) {
            if (static_cast<off_t>(count) > at - offset) count = static_cast<size_t>(at - offset);
        } else if (offset >= at) {
            wait_for_release();
        }
    }
    return real_read()(fd, buffer, count);
}
