// Actor-quad collision: one actor's body box against one quad, and the pass
// that runs it over every listed actor and quad.
#pragma once

#include "core/data_model.h"

// Side codes of collide_actor_quad.
constexpr float SIDE_NONE = 0;
constexpr float SIDE_TOP = 1;      // landed on the top edge
constexpr float SIDE_BOTTOM = 2;   // struck the bottom edge from below
constexpr float SIDE_LEFT = 3;     // ran into the left edge moving right
constexpr float SIDE_RIGHT = 4;    // ran into the right edge moving left
constexpr float SIDE_TRIGGER = 5;  // touched a trigger quad (kind 3)

// Tests the actor against the quad, pushes it out and returns the side
// code. Writes only the actor's pos_x, pos_y and vel_y, and only for codes 1
// to 4.
float collide_actor_quad(Actor& actor, Quad& quad);

// The three passes over actors_b, actors_c and actors against every listed
// quad, with the on_ground count, trigger collection by actor 1 and the
// mode-81 update of attached quads.
void resolve_collisions();
