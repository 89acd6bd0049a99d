// Whole-game scenarios on the headless host: a fresh game per test, keys
// scheduled at virtual times, frames run one by one, pixels read back.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "game.h"
#include "kit.h"
#include "testing.h"

// Long-running tests scale their work down under the sanitizers, where every
// frame costs about ten times as much.
#if defined(__SANITIZE_ADDRESS__)
#define SKARVEL_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SKARVEL_SANITIZED 1
#endif
#endif

using kit::testing::EventKind;

class Scenario : public ::testing::Test {
 protected:
  // Clock value at virtual time 0; a test may change it before Start.
  int32_t clockStart = 100000;

  void SetUp() override { Start(); }

  void Start() {
    kit::testing::Reset(clockStart);
    StartUp();
  }

  // One turn of the game's own loop; false when it would have ended.
  bool Frame() {
    if (!KeepRunning()) return false;
    RunFrame();
    return true;
  }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) ASSERT_TRUE(Frame()) << "the game ended at frame " << i;
  }

  // Runs frames until the game reaches state, at most limit frames; returns
  // the number run.
  int FramesUntil(int state, int limit = 100000) {
    int n = 0;
    while (game.gameState != state && n < limit && Frame()) ++n;
    return n;
  }

  static void Press(int64_t at, int key) { kit::testing::Schedule(at, EventKind::Press, key); }
  static void Release(int64_t at, int key) { kit::testing::Schedule(at, EventKind::Release, key); }
  static void Tap(int64_t at, int key, int64_t holdMs = 5) {
    Press(at, key);
    Release(at + holdMs, key);
  }
  static int64_t Now() { return kit::testing::Now(); }
  static void Stall(int64_t ms) { kit::testing::Stall(ms); }

  // From the ready screen of a fresh game, starts a flight by tapping key.
  void StartFlight(int key = 'D') {
    Frames(1);  // the reset frame
    Tap(Now() + 1, key, 2);
    FramesUntil(STATE_PLAYING, 3);
    ASSERT_EQ(game.gameState, STATE_PLAYING);
  }

  // Pixels of colour (0xRRGGBB) in the box [x0, x1) x [y0, y1) of the last frame.
  static int Count(uint32_t colour, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += kit::testing::PresentedPixel(x, y) == colour;
    return n;
  }
  // Pixels of any colour but black in the box.
  static int Lit(int x0, int y0, int x1, int y1) {
    return (x1 - x0) * (y1 - y0) - Count(0, x0, y0, x1, y1);
  }
};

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

constexpr uint32_t WHITE = 0xFFFFFF, GREY = 0x808080, RED = 0xFF0000, GREEN = 0x00FF00,
                   YELLOW = 0xFFFF00, BLUE = 0x0080FF, ORANGE = 0xFF8000;
