/*
 * Gives each test its own temporary current folder and reads and writes files relative to it. The
 * constructor records the current folder, makes a uniquely named folder with mkdtemp and switches
 * into it; the destructor switches back, then removes the folder and its contents.
 */
#include "work_folder.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

WorkFolder::WorkFolder() {
    previous = fs::current_path().string();
    std::string tmpl = (fs::temp_directory_path() / "tarvel-test-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place, so it needs the writable buffer of tmpl; when it fails
    // the constructor throws and no folder is entered.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path = tmpl;
    fs::current_path(path);
}

WorkFolder::~WorkFolder() {
    // The error_code overloads keep the destructor from throwing.
    std::error_code ec;
    fs::current_path(previous, ec);
    fs::remove_all(path, ec);
}

void write_file(const std::string& name, const std::string& bytes) {
    fs::path p(name);
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_file(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    // A missing or unreadable file gives "", just as an empty file does.
    if (!in) return "";
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool path_exists(const std::string& name) { return fs::exists(name); }
