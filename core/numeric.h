// The game's numeric rules, in one place so that every module stores,
// rounds and subscripts the same way:
//  - stores into integer fields round to nearest, ties to even, and keep the
//    low bits of a value that does not fit (16-bit INTEGER, 32-bit LONG,
//    8-bit BYTE);
//  - most working values are 32-bit floats (SINGLE), the clock and positions
//    64-bit (DOUBLE);
//  - INT rounds toward minus infinity;
//  - a table subscript outside its bounds is reported as error 9 and the
//    access touches nothing (a read yields the element type's zero value).
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "media/error_report.h"

// Round to nearest, ties to even, independent of the current FPU mode.
inline double round_even(double v) {
    if (!std::isfinite(v)) return v;
    double f = std::floor(v);
    double diff = v - f;
    if (diff > 0.5) return f + 1.0;
    if (diff < 0.5) return f;
    return std::fmod(f, 2.0) == 0.0 ? f : f + 1.0;
}

// Wraps a rounded value into the given width (at most 32 bits), keeping
// the low bits.
inline int64_t wrap_bits(double rounded, int bits) {
    // Values that fit, by far the most, need no wrapping.
    const double half = std::ldexp(1.0, bits - 1);
    if (rounded >= -half && rounded < half) return static_cast<int64_t>(rounded);
    if (!std::isfinite(rounded)) return 0;
    const double span = std::ldexp(1.0, bits);
    // fmod by a power of two is exact for every double.
    double m = std::fmod(rounded, span);
    if (m < 0) m += span;
    int64_t u = static_cast<int64_t>(m);
    if (u >= (int64_t{1} << (bits - 1))) u -= int64_t{1} << bits;
    return u;
}

// INTEGER store (16-bit signed).
inline int16_t to_integer(double v) { return static_cast<int16_t>(wrap_bits(round_even(v), 16)); }
// LONG store (32-bit signed).
inline int32_t to_long(double v) { return static_cast<int32_t>(wrap_bits(round_even(v), 32)); }
// BYTE store (8-bit signed).
inline int8_t to_byte(double v) { return static_cast<int8_t>(wrap_bits(round_even(v), 8)); }
// SINGLE store / comparison operand.
inline float to_single(double v) { return static_cast<float>(v); }
// INT: toward minus infinity.
inline double INT(double v) { return std::floor(v); }
// Nearest whole number, ties to even, as a real value.
inline double nearest(double v) { return round_even(v); }
// A real value used as a subscript. Values far outside any table map to a
// number that no table accepts, so they are reported, not wrapped.
inline long subscript(double v) {
    double r = round_even(v);
    if (!(r > -1e9 && r < 1e9)) return -1000000000L;
    return static_cast<long>(r);
}

constexpr int ERR_SUBSCRIPT = 9;

// One-dimensional table with fixed inclusive bounds. An out-of-range access
// reports error 9 and yields a scratch element that is reset on every such
// access: a store lands nowhere and a read sees the zero value.
template <typename T, long LO, long HI>
struct Table {
    std::array<T, HI - LO + 1> data{};
    T scratch{};

    T& operator()(double i) { return at(subscript(i)); }
    T& at(long i) {
        if (i < LO || i > HI) {
            report_error(ERR_SUBSCRIPT);
            scratch = T{};
            return scratch;
        }
        return data[static_cast<size_t>(i - LO)];
    }
    static constexpr long lo() { return LO; }
    static constexpr long hi() { return HI; }
    void clear() {
        for (auto& e : data) e = T{};
    }
};

// Two-dimensional table, both dimensions with lower bound 0.
template <typename T, long HI1, long HI2>
struct Table2 {
    std::vector<T> data = std::vector<T>(static_cast<size_t>((HI1 + 1) * (HI2 + 1)));
    T scratch{};

    T& operator()(double i, double j) { return at(subscript(i), subscript(j)); }
    T& at(long i, long j) {
        if (i < 0 || i > HI1 || j < 0 || j > HI2) {
            report_error(ERR_SUBSCRIPT);
            scratch = T{};
            return scratch;
        }
        return data[static_cast<size_t>(i * (HI2 + 1) + j)];
    }
    void clear() {
        for (auto& e : data) e = T{};
    }
};

// Three-dimensional table, every dimension with lower bound 0.
template <typename T, long HI1, long HI2, long HI3>
struct Table3 {
    std::vector<T> data = std::vector<T>(static_cast<size_t>((HI1 + 1) * (HI2 + 1) * (HI3 + 1)));
    T scratch{};

    T& operator()(double i, double j, double k) { return at(subscript(i), subscript(j), subscript(k)); }
    T& at(long i, long j, long k) {
        if (i < 0 || i > HI1 || j < 0 || j > HI2 || k < 0 || k > HI3) {
            report_error(ERR_SUBSCRIPT);
            scratch = T{};
            return scratch;
        }
        return data[static_cast<size_t>((i * (HI2 + 1) + j) * (HI3 + 1) + k)];
    }
    // The script table holds a million texts, nearly all of them empty: only
    // the ones in use are written, which makes a reset several times faster.
    void clear() {
        const T blank{};
        for (auto& e : data)
            if (!(e == blank)) e = blank;
    }
};

// A table whose upper bound is set at run time (lower bound 0); used for the
// box lists that the box commands re-create and grow.
template <typename T>
struct DynTable {
    std::vector<T> data = std::vector<T>(2);
    T scratch{};

    T& operator()(double i) { return at(subscript(i)); }
    T& at(long i) {
        if (i < 0 || i >= static_cast<long>(data.size())) {
            report_error(ERR_SUBSCRIPT);
            scratch = T{};
            return scratch;
        }
        return data[static_cast<size_t>(i)];
    }
    long hi() const { return static_cast<long>(data.size()) - 1; }
    // Re-create with bounds 0..upper, every element cleared.
    void redim(long upper) { data.assign(static_cast<size_t>(upper + 1), T{}); }
    // Grow or shrink to 0..upper keeping the elements that remain.
    void redim_preserve(long upper) { data.resize(static_cast<size_t>(upper + 1), T{}); }
};

// Fixed-length 8-bit text field: blank-padded on store, truncated when longer.
template <size_t N>
struct FixedText {
    std::array<char, N> chars;
    FixedText() { chars.fill(' '); }
    FixedText& operator=(const std::string& s) {
        chars.fill(' ');
        std::memcpy(chars.data(), s.data(), s.size() < N ? s.size() : N);
        return *this;
    }
    std::string str() const { return std::string(chars.data(), N); }
    static constexpr size_t size() { return N; }
};
