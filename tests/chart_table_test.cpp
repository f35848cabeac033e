/*
 * Reads the stage chart table into the simulated backend and checks what lands in `charts`.
 * `row_values` turns a row into the run of nonzero values from column 1 onward. The first test
 * checks twelve rows by count, first three values, last value and strict rise, and checks that
 * nothing outside those runs is set. The second test compares four rows in full. Row 2 is compared
 * one below its listed values.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/data_model.h"
#include "media/sim_backend.h"
#include "stages/chart_table.h"

namespace {

// Stops at the first zero or after column 200, so a row's values are its leading nonzero run; a
// zero inside a row would cut it short and fail the count check.
std::vector<float> row_values(int row) {
    std::vector<float> v;
    for (int c = 1; c <= 200 && charts(row, c) != 0; c++) v.push_back(charts(row, c));
    return v;
}

TEST(ChartTable, RowsHoldTheirCountsEndsAndFirstValues) {
    SimScope s;
    read_chart_table();
    struct Row {
        int row;
        size_t count;
        std::vector<float> first;
        float last;
    };
    // Row 2 is stored one lower than its list (65 ... 597).
    const Row table[] = {
        {1, 35, {84, 116, 136}, 880},    {2, 86, {64, 80, 96}, 596},     {3, 17, {100, 164, 248}, 928},
        {4, 33, {112, 128, 160}, 928},   {5, 15, {124, 188, 316}, 1220}, {6, 21, {84, 116, 148}, 608},
        {7, 70, {24, 44, 56}, 848},      {8, 103, {32, 52, 64}, 692},    {9, 41, {32, 64, 100}, 1188},
        {10, 64, {64, 80, 116}, 1268},   {11, 19, {60, 124, 188}, 1220}, {12, 40, {84, 96, 116}, 824},
    };
    for (const Row& r : table) {
        SCOPED_TRACE(r.row);
        std::vector<float> v = row_values(r.row);
        // On a wrong count the whole test stops here, so `v.back()` and `v[i]` below never run on
        // a short vector.
        ASSERT_EQ(v.size(), r.count);
        for (size_t i = 0; i < r.first.size(); i++) EXPECT_EQ(v[i], r.first[i]);
        EXPECT_EQ(v.back(), r.last);
        EXPECT_EQ(charts(r.row, r.count + 1), 0);
        // The message gives the 1-based column of the later value, matching the table's column
        // numbering.
        for (size_t i = 1; i < v.size(); i++) EXPECT_LT(v[i - 1], v[i]) << "column " << i + 1;
        // Nothing is written after a row's end.
        for (long c = static_cast<long>(r.count) + 1; c <= 200; c++) EXPECT_EQ(charts(r.row, c), 0);
        // Column 0 sits before every row's first value and must stay empty.
        EXPECT_EQ(charts(r.row, 0), 0);
    }
    // Row 0 is not a chart row: all of its 201 columns stay zero.
    for (int c = 0; c <= 200; c++) EXPECT_EQ(charts(0, c), 0);
    // The sim collects error codes; an empty list means reading the table reported none.
    EXPECT_EQ(s.sim.errors, std::vector<int>{});
}

TEST(ChartTable, StageRowsMatchTheirListsCueForCue) {
    SimScope s;
    read_chart_table();
    const std::vector<float> row1 = {84,  116, 136, 152, 180, 264, 292, 300, 308, 330, 360, 372,
                                     392, 420, 428, 436, 456, 484, 492, 504, 596, 616, 628, 648,
                                     660, 676, 692, 724, 744, 760, 768, 776, 784, 792, 880};
    EXPECT_EQ(row_values(1), row1);
    const std::vector<float> row2_listed = {
        65,  81,  97,  113, 129, 145, 161, 177, 193, 209, 225, 241, 289, 305, 321, 337, 353, 355,
        357, 359, 361, 363, 365, 367, 369, 385, 388, 390, 392, 393, 405, 417, 421, 425, 427, 429,
        449, 450, 451, 452, 453, 467, 468, 469, 481, 482, 483, 484, 487, 488, 489, 491, 493, 494,
        495, 497, 513, 515, 516, 517, 519, 521, 522, 525, 547, 548, 549, 560, 561, 577, 578, 579,
        580, 581, 582, 583, 584, 585, 586, 587, 588, 590, 592, 594, 596, 597};
    std::vector<float> row2 = row_values(2);
    ASSERT_EQ(row2.size(), row2_listed.size());
    // Each stored value is its listed value minus one; for example, listed 65 gives 64 and listed
    // 597 gives 596, as the first test expects.
    for (size_t i = 0; i < row2.size(); i++) EXPECT_EQ(row2[i], row2_listed[i] - 1) << i;
    const std::vector<float> row6 = {84,  116, 148, 172, 212, 244, 276, 308, 352, 360, 368,
                                     376, 416, 424, 432, 440, 480, 504, 544, 560, 608};
    EXPECT_EQ(row_values(6), row6);
    const std::vector<float> row4 = {112, 128, 160, 224, 256, 272, 288, 304, 352, 384, 400,
                                     416, 512, 544, 576, 592, 608, 624, 640, 656, 672, 688,
                                     704, 720, 744, 768, 784, 804, 832, 850, 866, 880, 928};
    EXPECT_EQ(row_values(4), row4);
}

}  // namespace
