// The actor table and animation.
#pragma once

#include <cstdint>

#include "core/data_model.h"

// Kind 1 always takes slot 1; any other kind takes the lowest free slot from 1 to 100, or none.
void spawn_actor(int16_t kind, float x, float y, float facing, float action, float tag);
void set_actor_action(Actor& actor, float action);
void advance_actor(Actor& actor);
void advance_all_actors();
void clear_actors();
float actor_in_view(const Actor& actor);
