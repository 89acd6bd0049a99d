// Presenting only what changed: each frame is drawn over the last one shown,
// and the window must hold exactly the frame drawn, whatever moved.
#include <gtest/gtest.h>

#include "driver.h"
#include "kit.h"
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

}  // namespace
