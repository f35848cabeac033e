// Text and number helpers. Positions are 1-based, as the game's scripts count.
#pragma once

#include <cstddef>
#include <string>

// Position of needle in hay at or after start (1-based); 0 when absent.
// An empty needle is found at start when start lies within hay. A start
// below 1 is reported with error 5 and finds nothing.
int string_find(int start, const std::string& hay, const std::string& needle);
int string_find(const std::string& hay, const std::string& needle);
// len < 0 means to the end. A start below 1 is reported with error 5 and
// gives "".
std::string string_mid(const std::string& s, int start, int len = -1);
// n < 0 is reported with error 5 and gives "".
std::string string_left(const std::string& s, int n);
// Upper case of the ASCII letters; other bytes stay as they are.
std::string string_upper(const std::string& s);
// Trimming removes blanks only (tabs stay).
std::string string_trim_left(const std::string& s);
std::string string_trim_right(const std::string& s);
std::string string_concat(const std::string& a, const std::string& b);

// The leading number of a text (blanks and tabs skipped anywhere, sign,
// digits with one point, E/D exponent, &H/&O/&B integers); 0 without digits.
double text_to_number(const std::string& s);
// The same for the len characters at text, so that a caller can read a
// number in the middle of a longer text without copying it.
double text_to_number(const char* text, size_t len);
// The number text of a 32-bit float: a leading blank for values >= 0, at
// most 7 significant digits, E notation for large and tiny values, no 0
// before the point (" 6", "-2.5", " .5", " 1E+07").
std::string single_to_text(float v);

double sine(double radians);
double cosine(double radians);
