// Paths in the data files were written without care for letter case
// ("tarvel/f.TTF" for f.ttf); on a case-sensitive file system every
// component is matched against the folder's entries.
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "media/files.h"

namespace {

bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// The entry of folder whose name equals name without regard to case; "" if
// there is none.
std::string find_entry(const std::string& folder, const std::string& name) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return std::string();
    std::string found;
    while (dirent* e = ::readdir(dir)) {
        if (::strcasecmp(e->d_name, name.c_str()) == 0) {
            found = e->d_name;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

}  // namespace

std::string resolve_path(const std::string& name) {
    // A name with a NUL byte is no path at all; the system calls would see
    // only its part before the NUL.
    if (name.empty() || name.find('\0') != std::string::npos || exists(name)) return name;

    std::string resolved;
    size_t from = 0;
    if (name[0] == '/') {
        resolved = "/";
        from = 1;
    }
    while (from <= name.size()) {
        const size_t start = from;
        size_t slash = name.find('/', from);
        const bool last = (slash == std::string::npos);
        if (last) slash = name.size();
        const std::string part = name.substr(from, slash - from);
        const std::string sep = last ? "" : "/";
        from = slash + 1;

        if (part.empty() || part == "." || part == ".." || exists(resolved + part)) {
            resolved += part + sep;
            continue;
        }
        std::string match = find_entry(resolved, part);
        if (match.empty()) {
            // Nothing further can match; the rest stays as given, so that
            // the caller can still tell a missing folder from a missing file.
            resolved += name.substr(start);
            return resolved;
        }
        resolved += match + sep;
    }
    return resolved;
}
