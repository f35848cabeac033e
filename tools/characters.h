// The two main characters, drawn from a pose: Tarvel, a round orange
// drummer in a blue cap, and Strell, a tall teal bird. Both are drawn facing
// the viewer so that mirrored actors look right too.
#pragma once

#include "canvas.h"

enum PoseId {
  POSE_IDLE = 1,
  POSE_BOB,
  POSE_READY,    // cue: alert, "!" above the head
  POSE_HIT,      // strike
  POSE_JUMP,     // hit with a jump
  POSE_SPECIAL,  // big star pose
  POSE_WRONG,    // stumble, spiral eyes
  POSE_MISS,     // slump, tear
  POSE_CHEER,
  POSE_LEAN_L,
  POSE_LEAN_R,
  POSE_REST,
  POSE_COUNT = POSE_REST
};

constexpr int CHAR_CELL_W = 290;
constexpr int CHAR_CELL_H = 390;
// The feet stand this far above the bottom of a cell, so that the crowd in
// front of a stage hides no more than their soles.
constexpr int CHAR_FOOT_LIFT = 50;

// Draws the character with the bottom centre of its feet at (cx, base).
void draw_tarvel(Canvas& c, float cx, float base, int pose, float scale = 1.0f);
void draw_strell(Canvas& c, float cx, float base, int pose, float scale = 1.0f);
