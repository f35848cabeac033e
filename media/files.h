// Plain file access by file number (1 to 255). Paths are relative to the
// current folder, which the program makes its own folder at start, and are
// matched without regard to letter case. After a reported error the
// operation has had no effect: reads give "" or 0.
#pragma once

#include <cstddef>
#include <string>

enum FileMode { FILE_INPUT = 1, FILE_OUTPUT = 2, FILE_BINARY = 3 };

// A text item keeps at most this many characters, the longest text the
// game's strings hold; the rest of the item up to its separator is read and
// dropped.
constexpr size_t MAX_TEXT_ITEM_CHARS = 32767;
// A text file larger than this is taken for one that is not there. The
// game's text files are the progress file (505 bytes) and the script file
// (13 x 101 x 101 items; the game's own is some hundred kilobytes): reading
// a file this size stays well under a second, and all that its items hold
// stays within its size. The reader never takes more bytes than this from a file, also
// one that grows while it is read.
constexpr size_t MAX_TEXT_FILE_BYTES = size_t{64} << 20;

// True for a regular file only; false for a folder and for a name with a NUL
// byte in it.
bool file_exists(const std::string& name);
// Errors: 52 bad file number or bad name (empty, or with a NUL byte, which
// no path can hold), 53 file not found, 76 path not found (a missing folder
// on the way), 75 for a file that cannot be opened otherwise (a folder, no
// permission). FILE_OUTPUT creates or truncates. FILE_BINARY
// of a missing file in an existing folder reads nothing, without an error.
// Whatever sits at the name that is not a regular file or a folder (a pipe,
// a device, a socket), and for FILE_INPUT a file larger than
// MAX_TEXT_FILE_BYTES, is taken for a missing file: FILE_INPUT reports 53,
// FILE_BINARY reads nothing, FILE_OUTPUT (which cannot create the file in
// its place) reports 75. No open waits: a pipe without a writer or reader
// is refused at once.
// Opening a number that is still open closes the earlier file first.
void file_open(int number, const std::string& name, FileMode mode);
// Closing a number that is not open does nothing.
void file_close(int number);
// Every read, write or block on a number that is not open reports error 52;
// on a file opened in another mode, error 54.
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

// Resolves a path case-insensitively against the folders and files that
// exist: each component that matches takes its stored spelling; from the
// first one that matches nothing, the rest stays as given. The image, font
// and sound loaders use it too.
std::string resolve_path(const std::string& name);

// Releases a platform memory view (none is ever handed out in play).
void memory_block_free(void* block);
