// Presenting only what changed: each frame is drawn over the last one shown,
// and the window must hold exactly the frame drawn, whatever moved.
#include <gtest/gtest.h>

#include "testing.h"
#include "kit.h"

namespace {

int PixelsDifferingFromCanvas() {
  int differing = 0;
  for (int y = 0; y < kit::CANVAS_HEIGHT; ++y)
    for (int x = 0; x < kit::CANVAS_WIDTH; ++x)
      differing += kit::testing::PresentedPixel(x, y) != kit::testing::PixelAt(x, y);
  return differing;
}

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

}  // namespace
