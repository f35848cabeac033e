#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>

#include "media/sim_backend.h"
#include "media/text.h"

TEST(Text, FindCountsFromOneAndFromTheStart) {
    struct Case { int start; const char* hay; const char* needle; int expected; };
    const Case cases[] = {
        {1, "fdt4a2fn", "fn", 7},
        {1, "abcabc", "bc", 2},
        {3, "abcabc", "bc", 5},   // search starts at the start position itself
        {5, "abcabc", "bc", 5},
        {6, "abcabc", "bc", 0},
        {1, "abc", "x", 0},
        {1, "abc", "abcd", 0},    // needle longer than the text
        {1, "abc", "", 1},        // empty needle: found at the start
        {3, "abc", "", 3},
        {4, "abc", "", 0},        // ... but not past the end
        {1, "", "", 0},
        {9, "abc", "a", 0},
        {1, "aaa", "aa", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(string_find(c.start, c.hay, c.needle), c.expected) << c.start << " '" << c.hay << "' '" << c.needle << "'";
    EXPECT_EQ(string_find("xfcfc", "fc"), 2);
}

TEST(Text, MidAndLeftTakeWhatIsThere) {
    struct Case { const char* s; int start; int len; const char* expected; };
    const Case cases[] = {
        {"fdt4a2fn", 3, 4, "t4a2"},
        {"fdt4a2fn", 3, -1, "t4a2fn"},  // negative length: to the end
        {"abc", 2, 100, "bc"},
        {"abc", 3, 1, "c"},
        {"abc", 4, 1, ""},
        {"abc", 1, 0, ""},
        {"", 1, 5, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(string_mid(c.s, c.start, c.len), c.expected) << c.s << " " << c.start;
    EXPECT_EQ(string_mid("abcdef", 4), "def");
    EXPECT_EQ(string_left("abc", 2), "ab");
    EXPECT_EQ(string_left("abc", 9), "abc");
    EXPECT_EQ(string_left("abc", 0), "");
}

TEST(Text, PositionsBelowOneAreAnIllegalFunctionCall) {
    SimScope s;
    EXPECT_EQ(string_find(0, "abc", "a"), 0);
    EXPECT_EQ(string_mid("abc", 0, 2), "");
    EXPECT_EQ(string_left("abc", -1), "");
    EXPECT_EQ(s.sim.errors, (std::vector<int>{5, 5, 5}));
}

TEST(Text, UpperTrimAndConcat) {
    EXPECT_EQ(string_upper("tarvel/f.ttf Png9_z"), "TARVEL/F.TTF PNG9_Z");
    EXPECT_EQ(string_upper("\xe9\xfc"), "\xe9\xfc");  // only ASCII letters change
    EXPECT_EQ(string_trim_left("  a b  "), "a b  ");
    EXPECT_EQ(string_trim_right("  a b  "), "  a b");
    EXPECT_EQ(string_trim_left("\ta"), "\ta");  // tabs are not blanks here
    EXPECT_EQ(string_trim_right("a\t"), "a\t");
    EXPECT_EQ(string_trim_left("   "), "");
    EXPECT_EQ(string_trim_right("   "), "");
    EXPECT_EQ(string_concat("tarvel/oto", "12"), "tarvel/oto12");
    EXPECT_EQ(string_concat("", ""), "");
}

TEST(Text, SineAndCosine) {
    EXPECT_DOUBLE_EQ(sine(M_PI / 2), 1.0);
    EXPECT_NEAR(cosine(M_PI), -1.0, 1e-15);
    EXPECT_NEAR(sine(-M_PI / 6), -0.5, 1e-15);
}

TEST(Text, NumberRule) {
    struct Case { const char* text; double expected; };
    const Case cases[] = {
        {"12", 12}, {"-3.25", -3.25}, {"+7", 7}, {".5", 0.5}, {"5.", 5}, {"-.5", -0.5},
        {"  4", 4}, {"\t4", 4},
        {"1 2 3", 123},          // blanks between digits are skipped
        {"1\t2.\t5", 12.5},      // tabs too, also around the point
        {"- 5", -5},             // and after a sign
        {"1.2.3", 1.2},          // a second point ends the number
        {"+-5", 0},              // a second sign ends it before any digit
        {"5-3", 5},
        {"3,4", 3},              // a comma ends it
        {"12a34", 12},           // so does any other letter
        {"t4a2fn", 0},           // ... also a letter in front: no digits
        {"4fn", 4},
        {"1E3", 1000}, {"1e3", 1000}, {"2D2", 200}, {"2d-2", 0.02}, {"1.5E+2", 150},
        {"1 E 2", 100},          // blanks inside the exponent too
        {"3E", 3},               // exponent without digits: just the mantissa
        {"3E+", 3},
        {"3Ex", 3},
        {"E5", 0},               // no digit before the exponent gives 0
        {".E5", 0}, {"-E5", 0}, {".", 0}, {"-", 0}, {"", 0}, {"   ", 0}, {"abc", 0},
        {"1E2.5", 100},
        {"&H1F", 31}, {"&hff", 255}, {"&H 1 0", 16}, {"&O17", 15}, {"&o8", 0}, {"&B101", 5},
        {"&b102", 2},            // stops at the first digit the base lacks
        {"&HFFFF", 65535},
        {"&H", 0}, {"&", 0}, {"&X1", 0}, {"&HG", 0},
        {"-&H10", 0},            // a base prefix stands alone, without a sign
        {"007", 7}, {"0.0001", 0.0001}, {"1E-3", 0.001},
        {"123456789012345678901234567890", 123456789012345678901234567890.0},
        {"0.1", 0.1},            // correctly rounded, like a compiler literal
        {"1E400", INFINITY}, {"-1E400", -INFINITY}, {"1E-400", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(text_to_number(c.text), c.expected) << "'" << c.text << "'";
}

TEST(Text, NumberRuleReadsInsideALongerText) {
    const std::string script = "fdt2.5a3fn";
    // Only the given span counts: "2.5a3fn" from position 4 on, cut after "2".
    EXPECT_EQ(text_to_number(script.data() + 3, 1), 2);
    EXPECT_EQ(text_to_number(script.data() + 3, script.size() - 3), 2.5);
    EXPECT_EQ(text_to_number("12", 0), 0);
}

TEST(Text, NumberTextOfASingle) {
    struct Case { float v; const char* expected; };
    const Case cases[] = {
        {0.0f, " 0"}, {-0.0f, " 0"},
        {6.0f, " 6"}, {17.0f, " 17"}, {-2.5f, "-2.5"},
        {0.5f, " .5"}, {-0.5f, "-.5"}, {12.5f, " 12.5"},
        {0.1f, " .1"},                    // the float's exact value, rounded to 7 digits
        {1.0f / 3.0f, " .3333333"},
        {2.0f / 3.0f, " .6666667"},
        {1234567.0f, " 1234567"},
        {9999999.0f, " 9999999"},
        {10000000.0f, " 1E+07"},
        {12345678.0f, " 1.234568E+07"},
        {-10000000.0f, "-1E+07"},
        {1000.0f, " 1000"}, {1200.0f, " 1200"}, {100.25f, " 100.25"},
        {0.0000001f, " .0000001"},        // e - d = -8: still plain
        {0.00000012f, " 1.2E-07"},        // e - d = -9
        {0.00000001f, " 1E-08"},
        {0.000123f, " .000123"},
        {1e20f, " 1E+20"},
        {FLT_MAX, " 3.402823E+38"},
        {1e-40f, " 9.999946E-41"},        // a denormal: its exact value, rounded
        {std::nextafter(10.0f, 0.0f), " 9.999999"},
        {1e11f, " 1E+11"},  // stored as 99999997952: the rounding carries
        {std::nextafter(1e7f, 0.0f), " 9999999"},
        {99999992.0f, " 9.999999E+07"},
    };
    for (const Case& c : cases) EXPECT_EQ(single_to_text(c.v), c.expected) << c.v;
}

TEST(Text, NumberTextReadsBackByTheNumberRule) {
    const float values[] = {0.5f, 12.5f, -3.75f, 10000000.0f, 123456.7f, 0.001f, 2.5e-9f, 6.0f};
    for (float v : values) EXPECT_EQ(static_cast<float>(text_to_number(single_to_text(v))), v) << v;
}
