// A fresh folder that is the current folder for the life of a test, so the
// game's relative file names land in it; removed afterwards.
#pragma once

#include <string>

struct WorkFolder {
    std::string path;
    std::string previous;
    WorkFolder();
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
};

// Writes bytes to a path relative to the current folder, creating folders.
void write_file(const std::string& name, const std::string& bytes);
// The whole file, or "" when it cannot be read.
std::string read_file(const std::string& name);
bool path_exists(const std::string& name);
