#include "core/progress_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/data_model.h"
#include "core/numeric.h"
#include "media/error_report.h"
#include "media/files.h"
#include "media/text.h"

namespace {

const char* const PROGRESS_FILE = "comp.dat";
// Lies in the same folder, so the rename below never crosses file systems.
const char* const PROGRESS_TEMP = "comp.dat.tmp";
constexpr int ERR_FILE_ACCESS = 75;

enum FlushResult { FLUSHED, NOT_CREATED, FLUSH_FAILED };

// Flushes the file to disk after checking that it holds every byte written
// (the file layer does not see a write that the disk refused). A missing
// file means the open failed, which the file layer has reported already.
FlushResult flush_whole_file(const std::string& path, size_t expected_bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return NOT_CREATED;
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && static_cast<size_t>(st.st_size) == expected_bytes && fsync(fd) == 0;
    if (close(fd) != 0) ok = false;
    return ok ? FLUSHED : FLUSH_FAILED;
}

void sync_folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// Writes the whole table so that "comp.dat" is at every moment either the
// old file or the new one, whole: a crash, kill or power loss while saving
// must not cost the player's progress. The lines go to a temporary file
// beside it, which is flushed to disk and then renamed over the old one.
void write_progress_file() {
    size_t bytes = 0;
    file_open(1, PROGRESS_TEMP, FILE_OUTPUT);
    for (float i = 0; i <= 100; i = i + 1) {
        const std::string line = single_to_text(progress(i)) + " ";
        file_print_text(1, line);
        bytes += line.size() + 2;  // CR LF
    }
    file_close(1);

    const std::string temp = resolve_path(PROGRESS_TEMP);
    // Whatever fails, the old file stays as it was.
    const FlushResult flushed = flush_whole_file(temp, bytes);
    if (flushed != FLUSHED) {
        std::remove(temp.c_str());
        if (flushed == FLUSH_FAILED) report_error(ERR_FILE_ACCESS);
        return;
    }
    if (std::rename(temp.c_str(), resolve_path(PROGRESS_FILE).c_str()) != 0) {
        std::remove(temp.c_str());
        report_error(ERR_FILE_ACCESS);
        return;
    }
    sync_folder_of(temp);
}

}  // namespace

void ensure_progress_file() {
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
