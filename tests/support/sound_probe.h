// Sound effects as the frame scripts see them, observed through the
// simulated audio of a SimScope.
#pragma once

#include <vector>

// Gives effects 1 to 100 each a silent simulated sound and forgets earlier
// calls. Inside a SimScope only.
void load_simulated_effects();
// The effect numbers started with sound_play since the last call (or since
// load_simulated_effects), oldest first.
std::vector<int> take_played_effects();
