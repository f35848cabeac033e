/*
 * Loads simulated sounds into the effect slots and maps recorded play calls back to effect
 * numbers.
 */
#include "support/sound_probe.h"

#include "core/data_model.h"
#include "media/sim_sound.h"

void load_simulated_effects() {
    for (int n = 1; n <= 100; ++n) sounds(n) = to_single(sim_sound_make(0.5, "SYNC"));
    sim_sound_clear_calls();
}

std::vector<int> take_played_effects() {
    std::vector<int> played;
    for (const SimSoundCall& call : sim_sound_calls()) {
        if (call.op != SimSoundOp::Play) continue;
        // A handle held by no slot from 0 to 100 gives -1; the lowest matching slot wins.
        int effect = -1;
        for (int n = 0; n <= 100 && effect < 0; ++n) {
            if (sounds(n) == call.handle) effect = n;
        }
        played.push_back(effect);
    }
    sim_sound_clear_calls();
    return played;
}
