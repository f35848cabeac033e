/*
 * Checks pick_from_list, which draws one random number and returns one item of a comma-separated
 * list, and pick_from_list_with, which takes that number as r so the choice can be traced by hand.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actors/pick_list.h"
#include "media/clock.h"
#include "media/sim_backend.h"

namespace {
// The largest float below 1.
constexpr float just_below_one = 0.99999994f;
}  // namespace

// Only items followed by a comma count, and the index taken is r × n rounded down, with the item
// rounded half to even. Example: "8,9,10," with r = 0.34 gives 1.02, index 1, so 9; "2.5,3.5,"
// with r = 0.5 gives index 1, so 3.5, which becomes 4.
TEST(PickList, ItemsAndDraws) {
    struct Case {
        const char* text;
        float r;
        float item;
    };
    const Case cases[] = {
        {"8,9,10,", 0, 8},
        {"8,9,10,", 0.34f, 9},
        {"8,9,10,", just_below_one, 10},
        {"5", 0, 0},                      // no comma: no item
        {"5", just_below_one, 0},
        {"5,7", 0, 5},                    // the 7 has no comma after it
        {"5,7", just_below_one, 5},
        {"2.5,3.5,", 0, 2},               // ties to even
        {"2.5,3.5,", 0.5f, 4},
        {" 7 , - 3 ,", 0, 7},             // blanks around items and signs
        {" 7 , - 3 ,", 0.5f, -3},
        {"1,,2,", 0.34f, 0},              // an empty item is 0
        {"1,,2,", 0.67f, 2},
        {"x,4,", 0, 0},                   // text is 0
        {"", 0.5f, 0},
        {",", 0.5f, 0},
        {"1,2,3,4,5,6,7,8,9,10,", just_below_one, 10},  // r x n rounds below 10
        {"1,2,3,4,5,6,7,8,9,10,", 0.09999999f, 1},
        {"41,42,43,44,45,0,0,0,0,0,", 0.49f, 45},
        {"41,42,43,44,45,0,0,0,0,0,", 0.5f, 0},
    };
    for (const Case& c : cases) {
        SimScope s;
        EXPECT_EQ(pick_from_list_with(c.text, c.r), c.item) << "\"" << c.text << "\" r " << c.r;
        EXPECT_TRUE(s.sim.errors.empty()) << c.text;
    }
}

// Only ten items fit: the eleventh reports 9, and the draw uses the ten, so r = 0.5 picks index 5,
// item 6.
TEST(PickList, AnEleventhItemIsReported) {
    SimScope s;
    pick_from_list_with("1,2,3,4,5,6,7,8,9,10,11,", 0);
    ASSERT_FALSE(s.sim.errors.empty());
    EXPECT_EQ(s.sim.errors[0], 9);
    s.sim.errors.clear();
    EXPECT_EQ(pick_from_list_with("1,2,3,4,5,6,7,8,9,10,11,", 0.5f), 6);  // the ten that fit stay
}

// Draws taken after the same seed show that each call uses exactly one value, even for lists with
// no items.
TEST(PickList, EveryCallDrawsExactlyOneValue) {
    SimScope s;
    random_seed(99);
    std::vector<float> draws;
    for (int i = 0; i < 8; ++i) draws.push_back(random_single());

    const char* lists[] = {"8,9,10,", "5", "", "1,,2,", "3,"};
    random_seed(99);
    for (int i = 0; i < 8; ++i) {
        const char* text = lists[i % 5];
        EXPECT_EQ(pick_from_list(text), pick_from_list_with(text, draws[i])) << text;
    }
    // The generator stands exactly eight draws on.
    random_seed(99);
    for (int i = 0; i < 8; ++i) random_single();
    const float ninth = random_single();
    random_seed(99);
    for (int i = 0; i < 8; ++i) pick_from_list(lists[i % 5]);
    EXPECT_EQ(random_single(), ninth);
}

// 3000 draws over three items should give about 1000 each; 150 allows for chance.
TEST(PickList, ItemsAreEquallyLikely) {
    SimScope s;
    random_seed(4321);
    int seen[11] = {};
    const int runs = 3000;
    for (int i = 0; i < runs; ++i) {
        const float item = pick_from_list("8,9,10,");
        ASSERT_TRUE(item == 8 || item == 9 || item == 10) << item;
        ++seen[static_cast<int>(item)];
    }
    for (int item = 8; item <= 10; ++item) EXPECT_NEAR(seen[item], runs / 3, 150) << item;
}
