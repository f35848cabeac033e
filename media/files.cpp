// Files by file number: opening, closing, existence, raw blocks and lines.
// The item readers live in file_reader.cpp.
#include "media/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "core/data_model.h"
#include "media/error_report.h"
#include "media/open_files.h"

namespace {

constexpr int LAST_FILE_NUMBER = 255;
std::array<OpenFile, LAST_FILE_NUMBER + 1> files;

bool valid_number(int number) { return number >= 1 && number <= LAST_FILE_NUMBER; }

bool is_folder(const std::string& path) {
    struct stat st;
    return ::stat(path.empty() ? "." : path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string parent_of(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return std::string();
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The error for a failed open: a missing folder on the way is "Path not
// found", a missing file "File not found", anything else an access error.
int open_error(const std::string& path, int err) {
    if (err == ENOENT || err == ENOTDIR) return is_folder(parent_of(path)) ? 53 : 76;
    return 75;
}

// A NUL byte cannot be part of a path: the system would take only the part
// before it, which may well be a folder or another file.
bool bad_name(const std::string& name) { return name.empty() || name.find('\0') != std::string::npos; }

void close_all_files() {
    for (OpenFile& f : files) f.close();
}

const bool registered = (register_state_reset(close_all_files), true);

}  // namespace

bool OpenFile::refill() {
    if (at_end) return false;
    ssize_t n = 0;
    if (unread > 0) {
        do n = ::read(fd, buffer.get(), std::min(BUFFER_SIZE, unread));
        while (n < 0 && errno == EINTR);
    }
    if (n <= 0) {
        at_end = true;
        return false;
    }
    pos = 0;
    len = static_cast<size_t>(n);
    unread -= len;
    return true;
}

void OpenFile::close() {
    if (fd >= 0) ::close(fd);
    if (out) std::fclose(out);
    fd = -1;
    out = nullptr;
    open = false;
    pos = len = 0;
    at_end = false;
    unread = 0;
}

OpenFile* file_for(int number, FileMode mode) {
    if (!valid_number(number) || !files[number].open) {
        report_error(52);
        return nullptr;
    }
    if (files[number].mode != mode) {
        report_error(54);
        return nullptr;
    }
    return &files[number];
}

bool file_exists(const std::string& name) {
    struct stat st;
    return !bad_name(name) && ::stat(resolve_path(name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void file_open(int number, const std::string& name, FileMode mode) {
    (void)registered;
    if (!valid_number(number) || bad_name(name)) {
        report_error(52);
        return;
    }
    OpenFile& f = files[number];
    f.close();
    const std::string path = resolve_path(name);

    // Without O_NONBLOCK a pipe at the name would wait for the other end
    // for good. It makes no difference to a regular file.
    const int flags = mode == FILE_OUTPUT ? O_WRONLY | O_CREAT | O_TRUNC : O_RDONLY;
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    const int err = errno;
    struct stat st;
    if (fd >= 0 && ::fstat(fd, &st) != 0) st.st_mode = 0;
    if (fd >= 0 ? S_ISDIR(st.st_mode) : (err == EISDIR)) {
        if (fd >= 0) ::close(fd);
        report_error(75);
        return;
    }
    // A pipe, a device or a socket has no end the game could wait for, and
    // a text file past the size limit is not one of the game's: each is
    // taken for a file that is not there. (A socket or a device without a
    // driver cannot even be opened.)
    const bool not_a_file = fd >= 0 ? !S_ISREG(st.st_mode) : (err == ENXIO || err == ENODEV);
    const bool too_large = fd >= 0 && !not_a_file && mode == FILE_INPUT &&
                           static_cast<unsigned long long>(st.st_size) > MAX_TEXT_FILE_BYTES;
    if (not_a_file || too_large || (fd < 0 && err == ENOENT)) {
        if (fd >= 0) ::close(fd);
        if (mode == FILE_OUTPUT) {
            report_error(not_a_file ? 75 : open_error(path, err));
            return;
        }
        // Raw reading of a missing file in an existing folder reads
        // nothing, without an error.
        const int as_missing = open_error(path, ENOENT);
        if (mode == FILE_BINARY && as_missing == 53) {
            f.open = true;
            f.mode = mode;
            return;
        }
        report_error(as_missing);
        return;
    }
    if (fd < 0) {
        report_error(open_error(path, err));
        return;
    }

    if (mode == FILE_OUTPUT) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        std::FILE* out = ::fdopen(fd, "wb");
        if (!out) {
            ::close(fd);
            report_error(75);
            return;
        }
        f.out = out;
    } else {
        f.fd = fd;
        if (mode == FILE_INPUT) {
            if (!f.buffer) f.buffer.reset(new unsigned char[OpenFile::BUFFER_SIZE]);
            f.unread = MAX_TEXT_FILE_BYTES;
        }
    }
    f.open = true;
    f.mode = mode;
}

void file_close(int number) {
    if (!valid_number(number)) {
        report_error(52);
        return;
    }
    files[number].close();
}

void file_get_block(int number, void* dest, size_t bytes) {
    OpenFile* f = file_for(number, FILE_BINARY);
    if (!f || f->fd < 0) return;
    auto* to = static_cast<unsigned char*>(dest);
    size_t done = 0;
    while (done < bytes) {
        ssize_t n = ::pread(f->fd, to + done, bytes - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
}

void file_print_text(int number, const std::string& text) {
    OpenFile* f = file_for(number, FILE_OUTPUT);
    if (!f) return;
    std::fwrite(text.data(), 1, text.size(), f->out);
    std::fwrite("\r\n", 1, 2, f->out);
}
