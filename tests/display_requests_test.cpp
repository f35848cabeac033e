// The display requests as the game sees them when no window runs (the
// simulated machine): they are remembered and reported.
#include <gtest/gtest.h>

#include "media/display.h"
#include "media/sim_backend.h"

TEST(DisplayRequests, FullScreenRequestIsReportedWhilePending) {
    SimScope s;
    EXPECT_EQ(get_fullscreen(), FULLSCREEN_OFF);
    set_fullscreen(FULLSCREEN_SQUARE, true);
    EXPECT_EQ(get_fullscreen(), FULLSCREEN_SQUARE);
    // The game's toggle: anything above 0 is switched off again.
    set_fullscreen(get_fullscreen() > 0 ? FULLSCREEN_OFF : FULLSCREEN_SQUARE, true);
    EXPECT_EQ(get_fullscreen(), FULLSCREEN_OFF);
    set_fullscreen(FULLSCREEN_STRETCH, false);
    EXPECT_EQ(get_fullscreen(), FULLSCREEN_STRETCH);
    // A mode the window does not have is taken as off.
    set_fullscreen(7, true);
    EXPECT_EQ(get_fullscreen(), FULLSCREEN_OFF);
    set_fullscreen(-3, true);
    EXPECT_EQ(get_fullscreen(), FULLSCREEN_OFF);
}

TEST(DisplayRequests, NewScopeStartsWindowed) {
    {
        SimScope s;
        set_fullscreen(FULLSCREEN_SQUARE, true);
    }
    SimScope s;
    EXPECT_EQ(get_fullscreen(), FULLSCREEN_OFF);
}
