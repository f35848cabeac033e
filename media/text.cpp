/*
 * Implements the 1-based text helpers on std::string, plus plain sine and cosine wrappers. A start
 * past the end gives 0 or "" silently, while a start below 1 or a negative count reports error 5
 * first.
 */
#include "media/text.h"

#include <cmath>

#include "media/error_report.h"

int string_find(int start, const std::string& hay, const std::string& needle) {
    if (start < 1) {
        report_error(5);
        return 0;
    }
    // Start 3 on "abcdef" searches from 'c'; a match at index 4 is returned as 5.
    const size_t from = static_cast<size_t>(start) - 1;
    // Without this, std::string::find would report an empty needle at the very end of the text.
    if (from >= hay.size()) return 0;
    size_t at = hay.find(needle, from);
    return at == std::string::npos ? 0 : static_cast<int>(at) + 1;
}

int string_find(const std::string& hay, const std::string& needle) { return string_find(1, hay, needle); }

std::string string_mid(const std::string& s, int start, int len) {
    if (start < 1) {
        report_error(5);
        return std::string();
    }
    const size_t from = static_cast<size_t>(start) - 1;
    if (from >= s.size()) return std::string();
    // substr clamps an overlong len, so string_mid("abc", 2, 10) gives "bc".
    return len < 0 ? s.substr(from) : s.substr(from, static_cast<size_t>(len));
}

std::string string_left(const std::string& s, int n) {
    if (n < 0) {
        report_error(5);
        return std::string();
    }
    // An n longer than the text gives the whole text.
    return s.substr(0, static_cast<size_t>(n));
}

std::string string_upper(const std::string& s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return r;
}

std::string string_trim_left(const std::string& s) {
    size_t at = s.find_first_not_of(' ');
    // An empty or all-blank text gives "".
    return at == std::string::npos ? std::string() : s.substr(at);
}

std::string string_trim_right(const std::string& s) {
    size_t at = s.find_last_not_of(' ');
    return at == std::string::npos ? std::string() : s.substr(0, at + 1);
}

std::string string_concat(const std::string& a, const std::string& b) {
    std::string r;
    r.reserve(a.size() + b.size());
    r += a;
    r += b;
    return r;
}

double sine(double radians) { return std::sin(radians); }
double cosine(double radians) { return std::cos(radians); }
