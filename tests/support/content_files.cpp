/*
 * Reads back the files the content builder writes, so tests can check them: read_text_items splits
 * a text into items at commas and line ends, and read_image_table cuts a file, read whole by
 * read_whole_file, into 267-byte records.
 */
#include "support/content_files.h"

#include <cctype>
#include <cstdint>
#include <fstream>
#include <sstream>

std::string read_whole_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> read_text_items(const std::string& text) {
  std::vector<std::string> items;
  // Items end at the first byte 26, or at the end of the text when there is none.
  size_t i = 0, n = text.find('\x1a') == std::string::npos ? text.size() : text.find('\x1a');
  while (i < n) {
    while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
    std::string item;
    if (i < n && text[i] == '"') {
      size_t close = text.find('"', i + 1);
      // An unclosed quote, or one closed only past byte 26, runs the item to the end; bytes after
      // the closing quote up to the separator are dropped, so "ab"x, gives ab.
      if (close == std::string::npos || close > n) close = n;
      item = text.substr(i + 1, close - i - 1);
      i = close + 1;
      while (i < n && text[i] != ',' && text[i] != '\r' && text[i] != '\n') ++i;
    } else {
      size_t start = i;
      while (i < n && text[i] != ',' && text[i] != '\r' && text[i] != '\n') ++i;
      item = text.substr(start, i - start);
      while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.pop_back();
    }
    items.push_back(item);
    if (i >= n) break;
    if (text[i] == ',') {
      ++i;
    } else if (text[i] == '\r') {
      // CR LF and LF CR each count as one line end, not as two line ends with an empty item
      // between them.
      i += (i + 1 < n && text[i + 1] == '\n') ? 2 : 1;
    } else {
      i += (i + 1 < n && text[i + 1] == '\r') ? 2 : 1;
    }
  }
  return items;
}

std::vector<ImageRecord> read_image_table(const std::string& path) {
  std::string bytes = read_whole_file(path);
  std::vector<ImageRecord> out(101);
  // A file too short for a whole record leaves that record and the ones after it at their
  // defaults.
  for (size_t n = 0; n < 101 && (n + 1) * 267 <= bytes.size(); ++n) {
    const unsigned char* r = reinterpret_cast<const unsigned char*>(bytes.data()) + n * 267;
    out[n].cell_w = int16_t(r[0] | (r[1] << 8));
    out[n].cell_h = int16_t(r[2] | (r[3] << 8));
    out[n].stored.assign(reinterpret_cast<const char*>(r + 8), 259);
    std::string name = out[n].stored, upper = name;
    for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (upper.find("PNG") != std::string::npos) name = name.substr(0, name.size() - 3) + "imf";
    out[n].name = name;
  }
  return out;
}
