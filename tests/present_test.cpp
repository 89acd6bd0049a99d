// Presenting only what changed: each frame is drawn over the last one shown,
// and the window must hold exactly the frame drawn, whatever moved. And
// presenting at once: a frame goes up as its wait begins, not a tick later.
#include <gtest/gtest.h>

#include "driver.h"
#include "kit.h"
#include "scenario.h"
#include "testing.h"

namespace {

using driver::PixelsDifferingFromCanvas;

TEST(Present, FramesDrawnOverTheLastLeaveNoTrail) {
  kit::testing::Reset(0);
  kit::Graphics(800, 600);
  kit::SeedRnd(7);
  for (int frame = 0; frame < 30; ++frame) {
    kit::Cls();
    // Discs and texts that wander, grow, shrink and vanish, some off the edges.
    for (int i = 0; i < frame % 7; ++i) {
      kit::SetColor(kit::Rand(1, 255), kit::Rand(0, 255), kit::Rand(0, 255));
      double size = kit::Rnd(1, 90);
      kit::DrawOval(kit::Rnd(-50, 820), kit::Rnd(-50, 620), size, size * kit::Rnd(0.5, 2));
    }
    kit::SetScale(2, 2);
    kit::DrawText(u"frame " + kit::IntToText(frame), frame * 23 % 700, frame * 37 % 580);
    kit::SetScale(1, 1);
    kit::Flip(0);
    ASSERT_EQ(PixelsDifferingFromCanvas(), 0) << "frame " << frame;
  }
  // And back to nothing at all.
  kit::Cls();
  kit::Flip(0);
  EXPECT_EQ(PixelsDifferingFromCanvas(), 0);
}

// Scattered specks, as a flight's flames are: the frame before them is
// wiped where its calls drew, not tile by tile, and must leave nothing.
TEST(Present, ScatteredSpecksLeaveNoTrail) {
  kit::testing::Reset(0);
  kit::Graphics(800, 600);
  kit::SeedRnd(11);
  for (int frame = 0; frame < 40; ++frame) {
    kit::Cls();
    int specks = frame < 30 ? 40 + frame * 3 : 10;
    for (int i = 0; i < specks; ++i) {
      kit::SetColor(255, kit::Rand(0, 255), 0);
      // Fractional places, some overlapping, some past the edges.
      kit::DrawOval(kit::Rnd(-3, 801) + frame * 0.37, kit::Rnd(-3, 601) - frame * 0.61, 3, 3);
    }
    if (frame % 9 == 0) kit::DrawText(u"speck", frame * 17 % 760, frame * 29 % 590);
    kit::Flip(0);
    ASSERT_EQ(PixelsDifferingFromCanvas(), 0) << "frame " << frame;
  }
  kit::Cls();
  kit::Flip(0);
  EXPECT_EQ(PixelsDifferingFromCanvas(), 0);
}

using PresentOrder = Scenario;

// However long a frame takes to draw, its picture is handed to the window as
// the wait begins, once, and the wait still ends on the tick: the player
// sees the same pictures at the same even pace, a tick sooner.
TEST_F(PresentOrder, EachFrameIsShownAsItsWaitBeginsAndFramesStillComeFiftyASecond) {
  StartFlight();
  const int64_t start = Now();
  const int presents = kit::testing::PresentCount();
  constexpr int64_t DRAW_MS[] = {0, 1, 7, 13, 19};
  for (int n = 0; n < 50; ++n) {
    const int64_t tick = Now();
    Stall(DRAW_MS[n % 5]);  // the frame's drawing, as a slow machine takes it
    const int64_t drawn = Now();
    ASSERT_TRUE(Frame());
    ASSERT_EQ(game.gameState, STATE_PLAYING) << "frame " << n;
    EXPECT_EQ(kit::testing::LastPresentMs(), drawn) << "frame " << n << " took " << drawn - tick;
    EXPECT_EQ(kit::testing::PresentCount(), presents + n + 1) << "frame " << n << ": once";
    EXPECT_EQ(Now(), tick + 20) << "frame " << n << ": the wait ends on the tick";
    ASSERT_EQ(PixelsDifferingFromCanvas(), 0) << "frame " << n;
  }
  EXPECT_EQ(Now() - start, 1000) << "fifty frames a second";
}

// The present after the wait still has work when the wait changed what the
// window holds; and the ends of the game show what they showed before.
TEST_F(PresentOrder, TheWaitsEventsAndTheGamesEndsShowTheSamePictures) {
  struct Case {
    const char* name;
    EventKind during;  // arrives 5 ms into the wait
    int code;
    int presents;  // of that frame
    bool goesOn;   // the frame after it runs
  } cases[] = {
      {"a thruster key", EventKind::Press, 'D', 1, true},
      {"the picture lost", EventKind::Expose, 0, 2, true},  // again, whole, after the wait
      {"Escape", EventKind::Press, kit::KEY_ESCAPE, 1, false},
      {"a close request", EventKind::Close, 0, 1, false},
  };
  for (const Case& c : cases) {
    Start();
    StartFlight();
    Frames(3);  // in flight, every frame differs from the last
    const int64_t tick = Now();
    const int before = kit::testing::PresentCount();
    kit::testing::Schedule(tick + 5, c.during, c.code);
    ASSERT_TRUE(Frame()) << c.name;
    EXPECT_EQ(kit::testing::PresentCount(), before + c.presents) << c.name;
    EXPECT_EQ(kit::testing::LastPresentMs(), c.presents == 1 ? tick : tick + 20) << c.name;
    EXPECT_EQ(PixelsDifferingFromCanvas(), 0) << c.name;
    EXPECT_EQ(Frame(), c.goesOn) << c.name;
    if (!c.goesOn) {
      EXPECT_EQ(kit::testing::PresentCount(), before + c.presents) << c.name << ": nothing more";
    }
  }
  // Escape before the first frame still ends the game with nothing shown.
  Start();
  kit::testing::Schedule(0, EventKind::Press, kit::KEY_ESCAPE);
  EXPECT_FALSE(Frame());
  EXPECT_EQ(kit::testing::PresentCount(), 0);
}

}  // namespace
