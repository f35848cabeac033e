// Small operations on actors beside the actor table: a behaviour walk with
// its hook, zone codes, speed, spawning on a quad, facing, search by kind and
// keeping an actor inside the view.
#pragma once

#include <cstdint>

#include "core/data_model.h"

void update_ai();
void update_ai_hook(Actor& actor, float event);
// Zone of (x, y) seen from (tx, ty): a column from dx times a row factor
// from dy; 0 in the gaps between the ranges.
float direction_code(float x, float y, float tx, float ty);
void set_actor_velocity(Actor& actor, float vx, float vy);
void spawn_actor_on_quad(int16_t kind, float quad, float fraction, float facing, float action, float tag);
float actor_faces(const Actor& a, const Actor& b);
float find_actor_of_kind(float kind);
void clamp_actor_to_view(Actor& actor);
