/*
 * Draws the two characters from a pose number at any scale. shape_of turns the pose into a
 * PoseShape holding tilt, lift, squash, arm angles, face modes and extra flags. A Frame maps
 * points from an unscaled body space, with the feet centre at the origin and up negative, onto the
 * canvas. Each draw function paints its parts back to front through the canvas shape calls,
 * sharing draw_eye, draw_mouth and draw_extras. Feet are placed outside the Frame, so tilt and
 * squash do not move them.
 */
#include "characters.h"

#include <cmath>

namespace {
constexpr float kPi = 3.14159265f;
const Rgba kInk = rgb(40, 30, 45);

// Placement of a pose: tilt about the feet, lift, squash, scale.
struct Frame {
  float cx, base, tilt, lift, squash, k;
  void map(float x, float y, float& ox, float& oy) const {
    // x, y relative to the feet centre, y upward-negative as on screen.
    y *= squash;
    float a = tilt * kPi / 180;
    float rx = x * std::cos(a) - y * std::sin(a);
    float ry = x * std::sin(a) + y * std::cos(a);
    ox = cx + rx * k;
    oy = base - lift * k + ry * k;
  }
};

struct PoseShape {
  float tilt = 0, lift = 0, squash = 1;
  float arm_l = 200, arm_r = -20;  // degrees, 0 = right, 90 = down (screen)
  int eyes = 0;   // 0 open, 1 wide, 2 happy closed, 3 spiral, 4 sad, 5 closed calm
  int mouth = 0;  // 0 smile, 1 open, 2 O, 3 frown, 4 wobbly, 5 flat
  bool exclaim = false, tear = false, sweat = false, sparkle = false, motion = false;
};

// Unlisted poses, 0 included, keep the defaults: open eyes, a smile, arms at 200 and -20 degrees,
// and no tilt, lift or squash.
PoseShape shape_of(int pose) {
  PoseShape p;
  switch (pose) {
    case POSE_IDLE: p.arm_l = 120; p.arm_r = 60; break;
    case POSE_BOB: p.squash = 0.93f; p.arm_l = 130; p.arm_r = 50; break;
    case POSE_READY: p.arm_l = 215; p.arm_r = -35; p.eyes = 1; p.mouth = 2; p.exclaim = true; p.lift = 4; break;
    case POSE_HIT: p.squash = 0.95f; p.arm_l = 160; p.arm_r = 20; p.eyes = 2; p.mouth = 1; p.motion = true; break;
    case POSE_JUMP: p.lift = 30; p.arm_l = 235; p.arm_r = -55; p.eyes = 2; p.mouth = 1; break;
    case POSE_SPECIAL: p.lift = 14; p.arm_l = 200; p.arm_r = -20; p.eyes = 1; p.mouth = 1; p.sparkle = true; break;
    case POSE_WRONG: p.tilt = -14; p.arm_l = 250; p.arm_r = 30; p.eyes = 3; p.mouth = 4; p.sweat = true; break;
    case POSE_MISS: p.squash = 0.9f; p.tilt = 4; p.arm_l = 105; p.arm_r = 75; p.eyes = 4; p.mouth = 3; p.tear = true; break;
    case POSE_CHEER: p.lift = 8; p.arm_l = 240; p.arm_r = -60; p.eyes = 2; p.mouth = 1; p.sparkle = true; break;
    case POSE_LEAN_L: p.tilt = -9; p.arm_l = 220; p.arm_r = 40; p.mouth = 0; break;
    case POSE_LEAN_R: p.tilt = 9; p.arm_l = 140; p.arm_r = -40; p.mouth = 0; break;
    case POSE_REST: p.arm_l = 110; p.arm_r = 70; p.eyes = 5; p.mouth = 5; break;
    default: break;
  }
  return p;
}

void draw_eye(Canvas& c, float x, float y, float r, int mode, float k, bool right) {
  Style white = styled(rgb(255, 255, 255), kInk, 2.5f * k);
  Style ink = plain(kInk);
  switch (mode) {
    case 0:
    case 1: {
      float big = mode == 1 ? 1.2f : 1.0f;
      ellipse(c, x, y, r * 0.8f * big, r * big, white);
      // Pupils are offset toward the face's centre line, and on both eyes the highlight sits up
      // and to the left.
      ellipse(c, x + (right ? -1.5f : 1.5f) * k, y + 1.5f * k, r * 0.45f * big, r * 0.55f * big, ink);
      ellipse(c, x + (right ? -3.5f : -0.5f) * k, y - 3 * k, r * 0.18f, r * 0.18f, plain(rgb(255, 255, 255)));
      break;
    }
    case 2: arc(c, x, y + r * 0.4f, r * 0.7f, 3.2f * k, 200, 340, plain(kInk)); break;
    case 3:
      ellipse(c, x, y, r * 0.85f, r * 0.95f, white);
      arc(c, x, y, r * 0.55f, 2.4f * k, 0, 280, plain(kInk));
      arc(c, x, y, r * 0.25f, 2.4f * k, 90, 330, plain(kInk));
      break;
    case 4:
      ellipse(c, x, y + 2 * k, r * 0.75f, r * 0.8f, white);
      ellipse(c, x, y + 5 * k, r * 0.4f, r * 0.45f, ink);
      // On each side the brow's outer end sits lower than its inner end.
      capsule(c, x - r * 0.9f, y - r * (right ? 1.1f : 0.6f), x + r * 0.9f, y - r * (right ? 0.6f : 1.1f), 1.8f * k, plain(kInk));
      break;
    default: arc(c, x, y - r * 0.1f, r * 0.6f, 3.0f * k, 20, 160, plain(kInk)); break;
  }
}

void draw_mouth(Canvas& c, float x, float y, float w, int mode, float k) {
  switch (mode) {
    case 0: arc(c, x, y - w * 0.6f, w, 3.2f * k, 30, 150, plain(kInk)); break;
    case 1: {
      std::vector<float> pts;
      for (int i = 0; i <= 12; ++i) {
        // Thirteen points from 0 to 180 degrees, where sin is positive, trace the lower half of an
        // ellipse below y - 2k; polygon closes it along the top.
        float a = kPi * i / 12;
        pts.push_back(x + w * std::cos(a));
        pts.push_back(y - 2 * k + w * 0.95f * std::sin(a));
      }
      polygon(c, pts, styled(rgb(150, 40, 60), kInk, 2.5f * k));
      ellipse(c, x, y + w * 0.55f, w * 0.45f, w * 0.25f, plain(rgb(240, 110, 120)));
      break;
    }
    case 2: ellipse(c, x, y + 2 * k, w * 0.35f, w * 0.45f, styled(rgb(150, 40, 60), kInk, 2.5f * k)); break;
    case 3: arc(c, x, y + w * 0.9f, w * 0.8f, 3.2f * k, 210, 330, plain(kInk)); break;
    case 4: {
      for (int i = 0; i < 4; ++i) {
        // Four segments, each w/2 wide, span x - w to x + w and alternate up and down by 3k to
        // form a zigzag.
        float x0 = x - w + i * w / 2, x1 = x0 + w / 2;
        capsule(c, x0, y + (i % 2 ? 3 : -3) * k, x1, y + (i % 2 ? -3 : 3) * k, 1.6f * k, plain(kInk));
      }
      break;
    }
    default: capsule(c, x - w * 0.5f, y, x + w * 0.5f, y, 1.6f * k, plain(kInk)); break;
  }
}

// hx, hy and hr give the head's centre and radius; every extra is placed relative to them, so both
// characters can share this function.
void draw_extras(Canvas& c, const PoseShape& p, float hx, float hy, float hr, float k) {
  if (p.exclaim) {
    float ex = hx + hr * 0.9f, ey = hy - hr * 1.25f;
    rbox(c, ex, ey, 7 * k, 16 * k, 6 * k, styled(rgb(255, 220, 60), kInk, 3 * k), 8);
    ellipse(c, ex - 3 * k, ey + 26 * k, 7 * k, 7 * k, styled(rgb(255, 220, 60), kInk, 3 * k));
  }
  if (p.sweat) {
    float sx = hx + hr * 0.85f, sy = hy - hr * 0.5f;
    ellipse(c, sx, sy, 6 * k, 10 * k, styled(rgb(150, 210, 255), kInk, 2 * k), 20);
  }
  if (p.tear) {
    ellipse(c, hx - hr * 0.45f, hy + hr * 0.25f, 4.5f * k, 8 * k, styled(rgb(130, 200, 255), kInk, 2 * k));
  }
  if (p.sparkle) {
    star(c, hx - hr * 1.25f, hy - hr * 0.8f, 13 * k, 5 * k, 4, 0, styled(rgb(255, 240, 120), kInk, 2 * k));
    star(c, hx + hr * 1.3f, hy - hr * 1.0f, 10 * k, 4 * k, 4, 0, styled(rgb(255, 255, 255), kInk, 2 * k));
  }
  if (p.motion) {
    for (int i = -1; i <= 1; ++i) {
      // Three strokes at 235, 270 and 305 degrees, where 270 is straight up on screen, run from
      // 1.25 to 1.6 head radii.
      float a = (270 + i * 35) * kPi / 180;
      float r0 = hr * 1.25f, r1 = hr * 1.6f;
      capsule(c, hx + r0 * std::cos(a), hy + r0 * std::sin(a), hx + r1 * std::cos(a), hy + r1 * std::sin(a), 3 * k, plain(rgb(255, 250, 220)));
    }
  }
}
}  // namespace

// Parts are drawn in painter's order: feet, body, belly, scarf, cap, face, arms and extras, so
// each later part covers earlier ones.
void draw_tarvel(Canvas& c, float cx, float base, int pose, float k) {
  PoseShape p = shape_of(pose);
  Frame f{cx, base, p.tilt, p.lift, p.squash, k};
  const Rgba body = rgb(247, 148, 52), belly = rgb(255, 218, 160), cap = rgb(62, 112, 222),
             scarf = rgb(226, 58, 76), foot = rgb(178, 88, 42), stick = rgb(236, 196, 128);
  float lw = 3.5f * k;
  // Feet stay on the ground even when the body lifts.
  float spread = p.lift > 10 ? 14 : 24;
  for (int s = -1; s <= 1; s += 2) {
    float fx = cx + s * spread * k, fy = base - 9 * k - (p.lift > 10 ? p.lift * 0.8f * k : 0);
    ellipse(c, fx, fy, 21 * k, 11 * k, styled(foot, kInk, lw));
  }
  float bx, by;
  f.map(0, -78, bx, by);
  float rx = 58 * k, ry = 56 * k * p.squash;
  // Arms behind the body for the down poses, in front otherwise.
  auto arm = [&](float ang, int side) {
    float sx, sy;
    f.map(side * 46.0f, -62, sx, sy);
    float a = (ang + p.tilt) * kPi / 180;
    float hx = sx + 34 * k * std::cos(a), hy = sy + 34 * k * std::sin(a);
    capsule(c, sx, sy, hx, hy, 10 * k, styled(body, kInk, lw));
    // Drumstick continues from the hand.
    float tx = hx + 32 * k * std::cos(a - side * 0.5f), ty = hy + 32 * k * std::sin(a - side * 0.5f);
    capsule(c, hx, hy, tx, ty, 4.5f * k, styled(stick, kInk, 2.5f * k));
    ellipse(c, tx, ty, 7 * k, 7 * k, styled(rgb(255, 236, 200), kInk, 2.5f * k));
    // The hand is drawn last so it covers the joint between arm and stick.
    ellipse(c, hx, hy, 12 * k, 12 * k, styled(rgb(255, 245, 235), kInk, lw));
  };
  // The vertical gradient runs from 15% lighter at the top edge to 15% darker at the bottom.
  ellipse(c, bx, by, rx, ry, Style{vgrad(by - ry, shade(body, 1.15f), by + ry, shade(body, 0.85f)), kInk, lw}, p.tilt);
  ellipse(c, bx, by + ry * 0.35f, rx * 0.62f, ry * 0.52f, plain(belly), p.tilt);
  // Scarf around the bottom of the round body, its tail to one side.
  float sx, sy;
  f.map(0, -34, sx, sy);
  rbox(c, sx, sy, 44 * k, 7 * k, 7 * k, styled(scarf, kInk, 2.5f * k), p.tilt);
  f.map(30, -24, sx, sy);
  rbox(c, sx, sy, 7 * k, 13 * k, 4 * k, styled(scarf, kInk, 2.5f * k), p.tilt + 18);
  // Cap with its peak at the front.
  float capx, capy;
  f.map(0, -118, capx, capy);
  // arc takes no rotation, so this upper half ring, spanning radius 24k to 48k, stays level under
  // tilt while its centre follows the tilt.
  arc(c, capx, capy + 12 * k, 36 * k, 24 * k, 180, 360, styled(cap, kInk, lw));
  f.map(0, -106, sx, sy);
  ellipse(c, sx, sy, 40 * k, 7 * k, styled(shade(cap, 0.8f), kInk, 2.5f * k), p.tilt);
  ellipse(c, capx, capy - 12 * k, 7 * k, 7 * k, styled(rgb(255, 255, 255), kInk, 2.5f * k));
  // Face.
  float ex, ey;
  f.map(-21, -84, ex, ey);
  draw_eye(c, ex, ey, 14 * k, p.eyes, k, false);
  f.map(21, -84, ex, ey);
  draw_eye(c, ex, ey, 14 * k, p.eyes, k, true);
  float mx, my;
  f.map(0, -62, mx, my);
  ellipse(c, mx - 36 * k, my - 6 * k, 8 * k, 5 * k, plain(rgb(255, 120, 110, 0.6f)));
  ellipse(c, mx + 36 * k, my - 6 * k, 8 * k, 5 * k, plain(rgb(255, 120, 110, 0.6f)));
  draw_mouth(c, mx, my - 4 * k, 11 * k, p.mouth, k);
  arm(p.arm_l, -1);
  arm(p.arm_r, 1);
  draw_extras(c, p, bx, by - 20 * k, rx, k);
}

void draw_strell(Canvas& c, float cx, float base, int pose, float k) {
  PoseShape p = shape_of(pose);
  Frame f{cx, base, p.tilt, p.lift, p.squash, k};
  const Rgba body = rgb(42, 178, 170), belly = rgb(244, 238, 206), wing = rgb(26, 136, 138),
             beak = rgb(255, 192, 48), crest = rgb(238, 88, 150), leg = rgb(240, 150, 40);
  float lw = 3.5f * k;
  // Long legs from the hips to the ground.
  for (int s = -1; s <= 1; s += 2) {
    float hx, hy;
    f.map(s * 16.0f, -62, hx, hy);
    // As with Tarvel, the hips follow the Frame while the feet are placed directly and rise by 0.7
    // of any lift above 10.
    float fx = cx + s * (p.lift > 10 ? 12 : 20) * k, fy = base - 6 * k - (p.lift > 10 ? p.lift * 0.7f * k : 0);
    capsule(c, hx, hy, fx, fy, 5 * k, styled(leg, kInk, 2.5f * k));
    ellipse(c, fx + s * 6 * k, fy, 15 * k, 6 * k, styled(leg, kInk, 2.5f * k));
  }
  float bx, by;
  f.map(0, -100, bx, by);
  float rx = 44 * k, ry = 50 * k * p.squash;
  // The wing ellipse sits 0.6 of len along the angle and is rotated to point that way. Three
  // feathers at 1.05 len are spaced 5k apart across that direction and fanned 20 degrees each way.
  auto wingf = [&](float ang, int side) {
    float sx, sy;
    f.map(side * 34.0f, -118, sx, sy);
    float a = (ang + p.tilt) * kPi / 180;
    float len = 46 * k;
    float wx = sx + len * std::cos(a) * 0.6f, wy = sy + len * std::sin(a) * 0.6f;
    ellipse(c, wx, wy, len * 0.62f, 15 * k, styled(wing, kInk, lw), ang + p.tilt);
    float tx = sx + len * std::cos(a) * 1.05f, ty = sy + len * std::sin(a) * 1.05f;
    for (int i = -1; i <= 1; ++i)
      ellipse(c, tx + i * 5 * k * std::sin(a), ty - i * 5 * k * std::cos(a), 11 * k, 5 * k,
              styled(shade(wing, 1.1f), kInk, 2 * k), ang + p.tilt + i * 20);
  };
  ellipse(c, bx, by, rx, ry, Style{vgrad(by - ry, shade(body, 1.15f), by + ry, shade(body, 0.85f)), kInk, lw}, p.tilt);
  ellipse(c, bx, by + ry * 0.25f, rx * 0.62f, ry * 0.62f, plain(belly), p.tilt);
  // Neck and head.
  float hx, hy;
  f.map(0, -172, hx, hy);
  float nx, ny;
  f.map(0, -140, nx, ny);
  capsule(c, nx, ny, hx, hy, 15 * k, styled(body, kInk, lw));
  // Crest feathers.
  for (int i = -1; i <= 1; ++i) {
    float tx, ty;
    f.map(i * 11.0f, -218 + std::abs(i) * 6.0f, tx, ty);
    ellipse(c, tx, ty, 7 * k, 17 * k, styled(crest, kInk, 2.5f * k), p.tilt + i * 22);
  }
  float hr = 34 * k;
  ellipse(c, hx, hy, hr, hr * 0.95f, Style{vgrad(hy - hr, shade(body, 1.2f), hy + hr, body), kInk, lw}, p.tilt);
  float ex, ey;
  f.map(-14, -178, ex, ey);
  draw_eye(c, ex, ey, 12 * k, p.eyes, k, false);
  f.map(14, -178, ex, ey);
  draw_eye(c, ex, ey, 12 * k, p.eyes, k, true);
  // Beak: a small diamond; open when the pose opens the mouth.
  float bkx, bky;
  f.map(0, -160, bkx, bky);
  // Mouth modes 1 and 2 shorten the upper triangle and add a darker lower one. Modes 3 and 4 add a
  // line under the beak, and all other modes leave the closed beak alone.
  bool open = p.mouth == 1 || p.mouth == 2;
  polygon(c, {bkx - 11 * k, bky - 3 * k, bkx + 11 * k, bky - 3 * k, bkx, bky + (open ? 8 : 14) * k}, styled(beak, kInk, 2.5f * k));
  if (open) polygon(c, {bkx - 8 * k, bky + 3 * k, bkx + 8 * k, bky + 3 * k, bkx, bky + 17 * k}, styled(shade(beak, 0.85f), kInk, 2.5f * k));
  if (p.mouth == 3 || p.mouth == 4) capsule(c, bkx - 9 * k, bky + 14 * k, bkx + 9 * k, bky + 12 * k, 1.5f * k, plain(kInk));
  ellipse(c, hx - 24 * k, hy + 10 * k, 6 * k, 4 * k, plain(rgb(255, 120, 150, 0.6f)));
  ellipse(c, hx + 24 * k, hy + 10 * k, 6 * k, 4 * k, plain(rgb(255, 120, 150, 0.6f)));
  wingf(p.arm_l, -1);
  wingf(p.arm_r, 1);
  // The head, scaled up 1.3 times, stands in for the body so the extras land around it.
  draw_extras(c, p, hx, hy, hr * 1.3f, k);
}
