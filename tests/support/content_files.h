// Readers for the data folder that the content builder writes: the script
// file by the text-item rules, the image table by its record layout.
#pragma once

#include <string>
#include <vector>

std::string read_whole_file(const std::string& path);
// Items of a text file: quoted items, unquoted items up to a comma or a line
// end (trailing blanks dropped), CR LF / LF CR / CR / LF as one line end,
// byte 26 as the end of the file.
std::vector<std::string> read_text_items(const std::string& text);

struct ImageRecord {
  int cell_w = 0, cell_h = 0;
  std::string stored;  // the raw 259-byte name
  std::string name;    // after the game's png-to-imf rule, blanks removed
};
// The 101 records of an image table file.
std::vector<ImageRecord> read_image_table(const std::string& path);
