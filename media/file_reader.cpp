// Reading text and number items from a text file. The item rules define the
// script file's layout and the number rules the progress file's, so both
// follow them to the letter. The script file has well over 100,000 items:
// the text reader copies whole runs of the buffer at a time, and skips the
// part of an item past its limit the same way without storing it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "media/decimal_digits.h"
#include "media/error_report.h"
#include "media/files.h"
#include "media/open_files.h"

namespace {

struct StopSet {
    bool stop[256] = {};
    constexpr StopSet(std::initializer_list<unsigned char> bytes) {
        for (unsigned char b : bytes) stop[b] = true;
        stop[END_OF_TEXT] = true;
    }
};
constexpr StopSet PLAIN_ITEM_END{',', '\r', '\n'};
constexpr StopSet QUOTED_ITEM_END{'"'};

bool is_separator(int c) { return c == ',' || c == '\r' || c == '\n'; }

// Reads up to the first byte of the stop set; returns that byte (left in
// the buffer) or -1 at the end of the file. Of what it passes, only as much
// is appended to out as keeps out within keep characters; dropped_text, if
// given, is set when a dropped byte was neither a blank nor a tab.
int copy_until(OpenFile& f, const StopSet& set, std::string& out, size_t keep, bool* dropped_text = nullptr) {
    for (;;) {
        if (f.at_end) return -1;
        if (f.pos == f.len && !f.refill()) return -1;
        const unsigned char* begin = f.buffer.get() + f.pos;
        const unsigned char* end = f.buffer.get() + f.len;
        const unsigned char* p = begin;
        while (p < end && !set.stop[*p]) ++p;
        const size_t passed = static_cast<size_t>(p - begin);
        const size_t room = keep > out.size() ? keep - out.size() : 0;
        const size_t taken = std::min(passed, room);
        out.append(reinterpret_cast<const char*>(begin), taken);
        if (dropped_text && !*dropped_text) {
            for (const unsigned char* q = begin + taken; q < p; ++q) {
                if (*q != ' ' && *q != '\t') {
                    *dropped_text = true;
                    break;
                }
            }
        }
        f.pos += passed;
        if (p < end) return f.peek();  // turns byte 26 into the end
    }
}

// Takes one separator: a comma, or a line end of CR LF, LF CR, CR or LF.
void take_separator(OpenFile& f) {
    int c = f.peek();
    f.advance();
    if (c == '\r' || c == '\n') {
        int pair = (c == '\r') ? '\n' : '\r';
        if (f.peek() == pair) f.advance();
    }
}

// Drops everything up to and including the next separator.
void skip_to_separator(OpenFile& f) {
    std::string none;
    if (copy_until(f, PLAIN_ITEM_END, none, 0) >= 0) take_separator(f);
}

int digit_in_base(int c, int base) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return -1;
    return d < base ? d : -1;
}

// The number at the reading position, without blanks inside it.
double read_number(OpenFile& f) {
    int c = f.peek();
    if (c == '&') {
        f.advance();
        c = f.peek();
        int base = (c == 'H' || c == 'h') ? 16 : (c == 'O' || c == 'o') ? 8 : 0;
        if (base == 0) return 0.0;
        f.advance();
        double v = 0;
        for (int d; (d = digit_in_base(f.peek(), base)) >= 0; f.advance()) v = v * base + d;
        return v;
    }
    DecimalDigits num;
    if (c == '+' || c == '-') {
        num.negative = (c == '-');
        f.advance();
    }
    bool point = false;
    for (c = f.peek();; c = f.peek()) {
        if (c >= '0' && c <= '9') {
            if (point) num.fraction_digit(static_cast<char>(c));
            else num.integer_digit(static_cast<char>(c));
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
        f.advance();
    }
    if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
        f.advance();
        c = f.peek();
        if (c == '+' || c == '-') {
            num.exponent_negative = (c == '-');
            f.advance();
        }
        for (c = f.peek(); c >= '0' && c <= '9'; c = f.peek()) {
            num.exponent_digit(static_cast<char>(c));
            f.advance();
        }
    }
    return num.any_digit ? num.value() : 0.0;
}

}  // namespace

std::string file_input_text(int number) {
    OpenFile* file = file_for(number, FILE_INPUT);
    if (!file) return std::string();
    OpenFile& f = *file;

    int c = f.peek();
    while (c == ' ' || c == '\t') {
        f.advance();
        c = f.peek();
    }
    if (c < 0) {
        report_error(62);
        return std::string();
    }

    std::string item;
    if (c == '"') {
        f.advance();
        if (copy_until(f, QUOTED_ITEM_END, item, MAX_TEXT_ITEM_CHARS) == '"') f.advance();
        skip_to_separator(f);
        return item;
    }
    // The item keeps its first characters up to the limit: the blanks at the
    // end of what is kept go only when nothing but blanks was dropped, as if
    // the whole item had been trimmed first and then cut.
    bool dropped_text = false;
    c = copy_until(f, PLAIN_ITEM_END, item, MAX_TEXT_ITEM_CHARS, &dropped_text);
    if (!dropped_text) {
        size_t keep = item.find_last_not_of(" \t");
        item.resize(keep == std::string::npos ? 0 : keep + 1);
    }
    if (c >= 0) take_separator(f);
    return item;
}

double file_input_number(int number) {
    OpenFile* file = file_for(number, FILE_INPUT);
    if (!file) return 0.0;
    OpenFile& f = *file;

    int c = f.peek();
    while (c == ' ') {
        f.advance();
        c = f.peek();
    }
    if (c < 0) {
        report_error(62);
        return 0.0;
    }

    const double value = read_number(f);

    c = f.peek();
    if (c == ' ') {
        // Blanks after the number: a separator ends the item, any other
        // character already begins the next one.
        while (c == ' ') {
            f.advance();
            c = f.peek();
        }
        if (is_separator(c)) take_separator(f);
    } else if (is_separator(c)) {
        take_separator(f);
    } else if (c >= 0) {
        skip_to_separator(f);
    }

    // Anything above the largest 32-bit float, also what would round down
    // to it.
    if (std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max())) {
        report_error(6);
        return 0.0;
    }
    return value;
}
