// Plain file access by file number. Paths are relative to the program's
// folder and matched without regard to letter case.
#pragma once

#include <cstddef>
#include <string>

enum FileMode { FILE_INPUT = 1, FILE_OUTPUT = 2, FILE_BINARY = 3 };

bool file_exists(const std::string& name);
// Errors: 52 bad file number, 53 file not found, 76 path not found.
void file_open(int number, const std::string& name, FileMode mode);
void file_close(int number);
// One text item by the item rules (quotes, commas, line ends, byte 26);
// error 62 at the end of the file.
std::string file_input_text(int number);
// One number item by the number-reading rules; error 62 at the end of the
// file, error 6 for a value beyond the 32-bit float range.
double file_input_number(int number);
// Reads up to bytes bytes from the start of a binary file; a shorter file
// fills the leading part only.
void file_get_block(int number, void* dest, size_t bytes);
// Writes text followed by CR LF.
void file_print_text(int number, const std::string& text);

// Resolves a relative path case-insensitively against the files that exist;
// returns the path as given when nothing matches.
std::string resolve_path(const std::string& name);

// Releases a platform memory view (none is ever handed out in play).
void memory_block_free(void* block);
