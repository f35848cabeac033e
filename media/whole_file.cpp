/*
 * Sizes the vector from fstat, reads until it is full or the file ends, and on any failure frees
 * the vector and returns false.
 */
#include "media/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

bool read_whole_file(const std::string& path, std::vector<unsigned char>& bytes) {
    bytes.clear();
    // c_str() would end the name at the first NUL and open some other path.
    if (path.empty() || path.find('\0') != std::string::npos) return false;
    // Without O_NONBLOCK a pipe at the path would wait for a writer forever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
              static_cast<unsigned long long>(st.st_size) <= MAX_DATA_FILE_BYTES;
    if (ok) {
        try {
            bytes.resize(static_cast<size_t>(st.st_size));
        } catch (const std::bad_alloc&) {
            ok = false;
        }
    }
    size_t done = 0;
    // A file that shrinks after fstat ends the loop early: a read returning 0 at 60 of 100 bytes
    // leaves done at 60.
    while (ok && done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    if (!ok) {
        bytes.clear();
        bytes.shrink_to_fit();
        return false;
    }
    // Keeps only the bytes actually read.
    bytes.resize(done);
    return true;
}
