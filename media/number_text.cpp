// Numbers to text and back: the leading number of a text (the rule frame
// scripts and pick lists are written in) and the number text of a float.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "media/decimal_digits.h"
#include "media/text.h"

namespace {

inline bool is_blank(char c) { return c == ' ' || c == '\t'; }

inline int digit_in_base(char c, int base) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return -1;
    return d < base ? d : -1;
}

// Walks a text while skipping blanks and tabs wherever they stand.
struct BlankSkipper {
    const char* p;
    const char* end;
    // The next character that is not a blank, or 0 at the end.
    char peek() {
        while (p < end && is_blank(*p)) ++p;
        return p < end ? *p : 0;
    }
    void take() { ++p; }
};

double radix_number(BlankSkipper& in, int base) {
    // Unsigned arithmetic wraps harmlessly on absurdly long digit runs.
    uint64_t v = 0;
    for (;;) {
        char c = in.peek();
        int d = c ? digit_in_base(c, base) : -1;
        if (d < 0) break;
        v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
        in.take();
    }
    return static_cast<double>(v);
}

}  // namespace

double text_to_number(const char* text, size_t len) {
    BlankSkipper in{text, text + len};
    char c = in.peek();

    if (c == '&') {
        in.take();
        char letter = in.peek();
        int base = 0;
        if (letter == 'H' || letter == 'h') base = 16;
        else if (letter == 'O' || letter == 'o') base = 8;
        else if (letter == 'B' || letter == 'b') base = 2;
        if (base == 0) return 0.0;
        in.take();
        return radix_number(in, base);
    }

    DecimalDigits num;
    if (c == '+' || c == '-') {
        num.negative = (c == '-');
        in.take();
    }
    bool point = false;
    for (;;) {
        c = in.peek();
        if (c >= '0' && c <= '9') {
            if (point) num.fraction_digit(c);
            else num.integer_digit(c);
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
        in.take();
    }
    if (!num.any_digit) return 0.0;
    if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
        in.take();
        c = in.peek();
        if (c == '+' || c == '-') {
            num.exponent_negative = (c == '-');
            in.take();
        }
        for (c = in.peek(); c >= '0' && c <= '9'; c = in.peek()) {
            num.exponent_digit(c);
            in.take();
        }
    }
    return num.value();
}

double text_to_number(const std::string& s) { return text_to_number(s.data(), s.size()); }

std::string single_to_text(float v) {
    if (std::isnan(v)) return " NaN";
    if (std::isinf(v)) return v > 0 ? " INF" : "-INF";
    std::string out(1, std::signbit(v) && v != 0 ? '-' : ' ');
    if (v == 0) return out + "0";

    // Seven significant digits, correctly rounded from the float's exact
    // value; printf also carries a rounding into the exponent (9999999.5).
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6e", std::fabs(static_cast<double>(v)));
    char digits[8];
    int d = 0;
    for (const char* p = buf; *p && *p != 'e'; ++p)
        if (*p != '.') digits[d++] = *p;
    while (d > 1 && digits[d - 1] == '0') --d;
    const int e = std::atoi(std::strchr(buf, 'e') + 1);

    if (e >= 7 || e - d < -8) {
        out += digits[0];
        if (d > 1) {
            out += '.';
            out.append(digits + 1, static_cast<size_t>(d - 1));
        }
        char exp_text[16];
        std::snprintf(exp_text, sizeof exp_text, "E%c%02d", e < 0 ? '-' : '+', std::abs(e));
        out += exp_text;
    } else if (e >= 0) {
        // e + 1 digits before the point, zeros filling when d is smaller.
        for (int i = 0; i <= e; ++i) out += i < d ? digits[i] : '0';
        if (d > e + 1) {
            out += '.';
            out.append(digits + e + 1, static_cast<size_t>(d - e - 1));
        }
    } else {
        out += '.';
        out.append(static_cast<size_t>(-e - 1), '0');
        out.append(digits, static_cast<size_t>(d));
    }
    return out;
}
