// Plays the whole game on the headless host as its own loop does: a fresh
// game, frames one by one, keys at virtual times, the start of a flight and
// an autopilot. No test framework here, so the benchmarks drive the game
// with the same steps as the tests.
#pragma once

#include <cmath>
#include <cstdint>

#include "game.h"
#include "kit.h"
#include "testing.h"

namespace driver {

using kit::testing::EventKind;

// A fresh process up to the opened window; clockStart is the clock's value
// at virtual time 0; colourBlind as --colour-blind asks.
inline void FreshGame(int32_t clockStart, int colourBlind = 0) {
  kit::testing::Reset(clockStart);
  StartUp(colourBlind);
}

// One turn of the game's own loop; false when it would have ended.
inline bool Frame() {
  if (!KeepRunning()) return false;
  RunFrame();
  return true;
}

// Runs frames until the game reaches state, at most limit frames; returns
// the number run.
inline int FramesUntil(int state, int limit = 100000) {
  int n = 0;
  while (game.gameState != state && n < limit && Frame()) ++n;
  return n;
}

inline int64_t Now() {
  return kit::testing::Now();
}
inline void Press(int64_t at, int key) {
  kit::testing::Schedule(at, EventKind::Press, key);
}
inline void Release(int64_t at, int key) {
  kit::testing::Schedule(at, EventKind::Release, key);
}
inline void Tap(int64_t at, int key, int64_t holdMs = 5) {
  Press(at, key);
  Release(at + holdMs, key);
}

// From the first frame of a fresh game, starts a flight by tapping key;
// false if none started.
inline bool StartFlight(int key = 'D') {
  if (!Frame()) return false;  // the reset frame
  Tap(Now() + 1, key, 2);
  FramesUntil(STATE_PLAYING, 3);
  return game.gameState == STATE_PLAYING;
}

// The thruster slot whose push best steers the craft back to the centre, or
// -1 to coast: keeps scripted flights going long enough for rule changes.
inline int PilotSlot() {
  const double wantX = (400 - game.craftX) * 0.002 - game.craftVX * 0.1;
  const double wantY = (300 - game.craftY) * 0.002 - game.craftVY * 0.1 - game.gravity;
  if (std::hypot(wantX, wantY) < 0.02) return -1;
  int best = 0;
  double bestPush = -1e9;
  for (int slot = 0; slot < NUM_KEYS; ++slot) {
    const double a = game.craftAngle + 90 * slot;
    const double push = -(kit::CosDeg(a) * wantX + kit::SinDeg(a) * wantY);
    if (push > bestPush) bestPush = push, best = slot;
  }
  return best;
}

// The key index bound to the autopilot's slot, or -1 to coast.
inline int PilotKey() {
  const int slot = PilotSlot();
  return slot < 0 ? -1 : game.slotKeys[slot];
}

// Canvas pixels the host's last present does not show as drawn: 0 when every
// pixel presented is the one drawn.
inline int PixelsDifferingFromCanvas() {
  int differing = 0;
  for (int y = 0; y < kit::CANVAS_HEIGHT; ++y)
    for (int x = 0; x < kit::CANVAS_WIDTH; ++x)
      differing += kit::testing::PresentedPixel(x, y) != kit::testing::PixelAt(x, y);
  return differing;
}

}  // namespace driver
