// Whole-game scenarios on the headless host: a fresh game per test, keys
// scheduled at virtual times, frames run one by one, pixels read back. The
// steps are the driver's; this fixture adds GoogleTest's checks to them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "driver.h"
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

constexpr uint32_t WHITE = 0xFFFFFF, GREY = 0x808080, RED = 0xFF0000, GREEN = 0x00FF00,
                   YELLOW = 0xFFFF00, BLUE = 0x0080FF, ORANGE = 0xFF8000;

class Scenario : public ::testing::Test {
 protected:
  // Clock value at virtual time 0; a test may change it before Start.
  int32_t clockStart = 100000;

  void SetUp() override { Start(); }

  void Start() { driver::FreshGame(clockStart); }

  static bool Frame() { return driver::Frame(); }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) ASSERT_TRUE(Frame()) << "the game ended at frame " << i;
  }

  static int FramesUntil(int state, int limit = 100000) {
    return driver::FramesUntil(state, limit);
  }

  static void Press(int64_t at, int key) { driver::Press(at, key); }
  static void Release(int64_t at, int key) { driver::Release(at, key); }
  static void Tap(int64_t at, int key, int64_t holdMs = 5) { driver::Tap(at, key, holdMs); }
  static int64_t Now() { return driver::Now(); }
  static void Stall(int64_t ms) { kit::testing::Stall(ms); }

  // From the ready screen of a fresh game, starts a flight by tapping key.
  void StartFlight(int key = 'D') { ASSERT_TRUE(driver::StartFlight(key)); }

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

// Pixels of the last frame that are grey in the box but not in the same box
// with only texts drawn, centred on (400, cy), or the other way round.
inline int BandDiffers(std::initializer_list<std::u16string> texts, int cy, int x0, int y0, int x1,
                       int y1) {
  std::vector<bool> shown;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) shown.push_back(kit::testing::PresentedPixel(x, y) == GREY);
  kit::Cls();
  kit::SetColor(128, 128, 128);
  for (const auto& text : texts) DrawCentred(text, 400, cy);
  int differ = 0;
  size_t i = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) differ += shown[i++] != (kit::testing::PixelAt(x, y) == GREY);
  return differ;
}
