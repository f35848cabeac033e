// Collects the digits of a decimal number as they are read and turns them
// into a double in one correctly rounded conversion. Shared by the text
// number rule and the file number reader; allocation-free.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

struct DecimalDigits {
    // Far more digits than a double can tell apart; later ones only move the
    // decimal exponent.
    static constexpr int MAX_DIGITS = 40;
    static constexpr long EXPONENT_LIMIT = 100000;

    char digits[MAX_DIGITS];
    int count = 0;        // significant digits kept (leading zeros dropped)
    long scale = 0;       // value = digits * 10^scale * 10^exponent
    bool any_digit = false;
    bool negative = false;
    long exponent = 0;
    bool exponent_negative = false;

    void integer_digit(char c) {
        any_digit = true;
        if (count == 0 && c == '0') return;
        if (count < MAX_DIGITS) digits[count++] = c;
        else ++scale;
    }
    void fraction_digit(char c) {
        any_digit = true;
        if (count == 0 && c == '0') { --scale; return; }
        if (count < MAX_DIGITS) { digits[count++] = c; --scale; }
    }
    void exponent_digit(char c) {
        if (exponent < EXPONENT_LIMIT) exponent = exponent * 10 + (c - '0');
    }

    double value() const {
        if (count == 0) return 0.0;
        long e = scale + (exponent_negative ? -exponent : exponent);
        char text[MAX_DIGITS + 16];
        char* p = text;
        for (int i = 0; i < count; ++i) *p++ = digits[i];
        *p++ = 'e';
        auto r = std::to_chars(p, text + sizeof text, e);
        double v = 0;
        auto res = std::from_chars(text, r.ptr, v);
        if (res.ec == std::errc::result_out_of_range) {
            // Beyond the double range: infinity for large values, zero for
            // tiny ones (the digits always begin with a non-zero digit).
            v = (e > 0) ? std::numeric_limits<double>::infinity() : 0.0;
        }
        return negative ? -v : v;
    }
};
