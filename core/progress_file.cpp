#include "core/progress_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "core/data_model.h"
#include "core/numeric.h"
#include "media/error_report.h"
#include "media/files.h"
#include "media/text.h"

namespace {

const char* const PROGRESS_FILE = "comp.dat";
// Each save writes a temporary file of its own beside "comp.dat", named
// "comp.dat.tmp-<process id>-<count of this process's saves>", so that two
// copies of the game on one folder never share one. Earlier versions of the
// game used "comp.dat.tmp" alone.
const char* const PROGRESS_TEMP = "comp.dat.tmp";
constexpr int ERR_BAD_FILE = 52;
constexpr int ERR_FILE_ACCESS = 75;
constexpr int ERR_PATH_NOT_FOUND = 76;
constexpr int LINES = 101;
// A temporary file this old cannot belong to a save still under way.
constexpr time_t LEFTOVER_AGE_SECONDS = 60 * 60;

unsigned long saves_begun = 0;

// The whole file: each entry in its number text, one blank and CR LF.
std::string progress_text() {
    std::string text;
    for (float i = 0; i <= 100; i = i + 1) text += single_to_text(progress(i)) + " \r\n";
    return text;
}

std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

bool all_digits(const char* from, const char* to) {
    if (from == to) return false;
    for (const char* c = from; c != to; ++c)
        if (*c < '0' || *c > '9') return false;
    return true;
}

// "comp.dat.tmp" or "comp.dat.tmp-<digits>-<digits>", nothing else.
bool is_temp_name(const char* name) {
    const size_t prefix = std::strlen(PROGRESS_TEMP);
    if (std::strncmp(name, PROGRESS_TEMP, prefix) != 0) return false;
    const char* rest = name + prefix;
    if (*rest == '\0') return true;
    if (*rest != '-') return false;
    const char* dash = std::strchr(rest + 1, '-');
    return dash && all_digits(rest + 1, dash) && all_digits(dash + 1, rest + std::strlen(rest));
}

// Saves cut off by a kill or a power loss leave their temporary files
// behind. Only names this game makes are touched, only plain files and
// links (a link goes, never what it points to), and only old ones, so the
// save of another copy running on this folder right now is left alone.
void remove_leftover_temps(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    const time_t now = std::time(nullptr);
    while (const dirent* e = readdir(dir)) {
        if (!is_temp_name(e->d_name)) continue;
        struct stat st {};
        if (fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) continue;
        if (now - st.st_mtime < LEFTOVER_AGE_SECONDS) continue;
        unlinkat(dirfd(dir), e->d_name, 0);
    }
    closedir(dir);
}

// Creates a new temporary file in folder for writing. Exclusive creation
// without following links: a file or link already under the name, whoever
// left it, is never written through or reused; the next name is tried.
int create_temp(const std::string& folder, std::string& temp) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = folder + "/" + PROGRESS_TEMP + "-" + std::to_string(getpid()) + "-" + std::to_string(++saves_begun);
        const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

bool write_whole(int fd, const std::string& text, off_t at) {
    const ssize_t n = pwrite(fd, text.data(), text.size(), at);
    return n >= 0 && static_cast<size_t>(n) == text.size();
}

// As the plain save reports a file it cannot open for writing: the open,
// then each of the 101 line writes to the file that did not open. The game
// goes on with the table in memory only.
void report_refused_open(int number) {
    report_error(number);
    for (int line = 0; line < LINES; ++line) report_error(ERR_BAD_FILE);
}

// The folder refuses new files, so the new table cannot be set up beside
// the old one and renamed over it, which is what makes a save atomic. The
// one way left is to write into "comp.dat" itself, and a crash in the middle
// of that can leave a mixture of old and new lines. One write over the old
// bytes, before the file is cut to length, keeps that moment short, and a
// longer old tail left behind by a crash lies past the 101 entries, where
// reading ignores it.
void rewrite_in_place(int fd, const std::string& text) {
    bool ok = write_whole(fd, text, 0) && ftruncate(fd, static_cast<off_t>(text.size())) == 0 && fsync(fd) == 0;
    if (close(fd) != 0) ok = false;
    if (!ok) report_error(ERR_FILE_ACCESS);
}

void sync_folder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// Writes the whole table so that "comp.dat" is at every moment either the
// old file or the new one, whole: a crash, kill or power loss while saving
// must not cost the player's progress. The lines go to a temporary file
// beside it, which is flushed to disk and then renamed over the old one.
// Every save either lands or is reported; a failed one keeps the old file.
void write_progress_file() {
    const std::string text = progress_text();
    const std::string path = resolve_path(PROGRESS_FILE);
    const std::string folder = folder_of(path);

    // A rename does not ask for the old file's write permission, so ask
    // for it here: a "comp.dat" this process may not write (the player made
    // it read-only, or it is not the player's) is refused as an open for
    // writing would be, and stays as it is. Without blocking, so that a
    // pipe under the name cannot stall the game.
    const int old_fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    const bool has_old = old_fd >= 0;
    struct stat old {};
    if (!has_old && errno != ENOENT) {
        report_refused_open(ERR_FILE_ACCESS);
        return;
    }
    if (has_old && (fstat(old_fd, &old) != 0 || !S_ISREG(old.st_mode))) {
        close(old_fd);
        report_refused_open(ERR_FILE_ACCESS);
        return;
    }

    std::string temp;
    const int fd = create_temp(folder, temp);
    if (fd < 0) {
        const int err = errno;
        if (has_old && (err == EACCES || err == EPERM)) {
            rewrite_in_place(old_fd, text);
            return;
        }
        if (has_old) close(old_fd);
        report_refused_open(err == ENOENT || err == ENOTDIR ? ERR_PATH_NOT_FOUND : ERR_FILE_ACCESS);
        return;
    }
    if (has_old) close(old_fd);

    // From here on the temporary file exists: whatever fails, it goes, the
    // old file stays as it was, and the failure is reported. The flush goes
    // through the descriptor that wrote the file; opening it again could be
    // refused (a mask that makes new files read-only, no descriptors left)
    // or find another file under the name.
    bool ok = write_whole(fd, text, 0);
    // The new file keeps the permissions the player gave the old one.
    if (ok && has_old) {
        struct stat made {};
        ok = fstat(fd, &made) == 0;
        if (ok && (made.st_mode & 07777) != (old.st_mode & 07777)) ok = fchmod(fd, old.st_mode & 07777) == 0;
    }
    ok = ok && fsync(fd) == 0;
    if (close(fd) != 0) ok = false;
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) {
        unlink(temp.c_str());
        report_error(ERR_FILE_ACCESS);
        return;
    }
    sync_folder(folder);
}

}  // namespace

void ensure_progress_file() {
    remove_leftover_temps(folder_of(resolve_path(PROGRESS_FILE)));
    if (file_exists(PROGRESS_FILE)) return;
    // Every entry is still 0 here: the new file holds 101 lines " 0 ".
    write_progress_file();
}

void save_progress() { write_progress_file(); }

void read_progress_file() {
    file_open(1, PROGRESS_FILE, FILE_INPUT);
    for (long i = 0; i <= 100; ++i) progress.at(i) = to_single(file_input_number(1));
    file_close(1);
}
