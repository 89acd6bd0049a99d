// Flames: emission, their 129 frames of life, the walk that drops them, and
// how they sit under the craft.
#include <cmath>
#include <vector>

#include "scenario.h"

using FlamesTest = Scenario;

TEST_F(FlamesTest, AFiringSlotThrowsOneFlameFromTheRimPerTick) {
  StartFlight();
  game.gravity = 0;
  Press(Now() + 1, 'F');  // slot 1: below the craft
  Frames(1);
  EXPECT_TRUE(game.flameList.empty()) << "no tick ran with F held yet";
  Frames(1);
  ASSERT_EQ(game.flameList.size(), 1u);
  const TFlame& f = game.flameList.front();
  EXPECT_EQ(f.life, 127) << "drawn once in the frame that made it";
  EXPECT_NEAR(f.vx, 0, 0.2f);
  EXPECT_NEAR(f.vy, 2, 0.2f);
  // Made at the rim below the craft's position before the tick, then moved once.
  EXPECT_NEAR(f.x - f.vx, 400, 1e-9);
  EXPECT_NEAR(f.y - f.vy, 315, 1e-9);
  Frames(3);
  EXPECT_EQ(game.flameList.size(), 4u);
}

TEST_F(FlamesTest, AFlamesWholeLife) {
  Frames(2);
  TFlame().Init(100.25, 100.25, 1, 0);
  std::vector<uint32_t> colours;
  for (int frame = 0; frame < 129; ++frame) {
    ASSERT_EQ(game.flameList.size(), 1u) << frame;
    Frames(1);
    colours.push_back(kit::testing::PixelAt(100 + frame + 1, 100));
  }
  EXPECT_EQ(colours.front(), ORANGE) << "first drawn already moved once, in (255, 128, 0)";
  EXPECT_EQ(colours[1], 0xFE7F00u);
  EXPECT_EQ(colours[64], 0x804000u);
  EXPECT_EQ(colours.back(), 0u) << "the 129th draw is black";
  EXPECT_TRUE(game.flameList.empty()) << "and gone after it";
  for (size_t i = 1; i < colours.size(); ++i)
    ASSERT_EQ(colours[i], (std::min<uint32_t>(255, 2 * (128 - i)) << 16) | (128 - i) << 8) << i;
}

TEST_F(FlamesTest, TheWalkSurvivesRemovingTheFlameItVisits) {
  Frames(2);
  const int lives[] = {5, 0, 0, 7, 0, 3, 0};
  for (int i = 0; i < 7; ++i) TFlame().Init(10 * i, 10, 1, 0).life = lives[i];
  kit::SetColor(0, 0, 0);
  TFlame::DrawAll();
  std::vector<double> xs;
  std::vector<int> left;
  for (const TFlame& f : game.flameList) {
    xs.push_back(f.x);
    left.push_back(f.life);
  }
  EXPECT_EQ(xs, (std::vector<double>{1, 31, 51})) << "each survivor moved exactly once, in order";
  EXPECT_EQ(left, (std::vector<int>{4, 6, 2}));
}

TEST_F(FlamesTest, AllFourThrustersKeepAbout516FlamesAlive) {
  Frames(1);
  for (int key : {'D', 'F', 'J', 'K'}) Press(Now() + 1, key);
  FramesUntil(STATE_PLAYING, 3);
  size_t most = 0;
  for (int frame = 0; frame < 160 && game.gameState == STATE_PLAYING; ++frame) {
    Frames(1);
    most = std::max(most, game.flameList.size());
  }
  ASSERT_EQ(game.gameState, STATE_PLAYING) << "only gravity acts: still falling";
  // Each frame draws 4 x 129 = 516 flames and drops the 4 that had their last frame.
  EXPECT_EQ(game.flameList.size(), 512u);
  EXPECT_EQ(most, 512u);
}

TEST_F(FlamesTest, FlamesOutliveTheFlightAndTheReset) {
  Frames(1);
  Press(Now() + 1, 'K');  // up thruster: pushes the craft down and out
  FramesUntil(STATE_PLAYING, 3);
  FramesUntil(STATE_OVER, 500);
  ASSERT_EQ(game.gameState, STATE_OVER);
  const size_t n = game.flameList.size();
  ASSERT_GT(n, 50u);
  const double y = game.flameList.back().y;
  Frames(2);
  ASSERT_EQ(game.gameState, STATE_READY);
  EXPECT_EQ(game.flameList.size(), n) << "no new flames, none dropped yet";
  EXPECT_NEAR(game.flameList.back().y, y + 2 * game.flameList.back().vy, 1e-9) << "still moving";
  Frames(130);
  EXPECT_TRUE(game.flameList.empty());
}

TEST_F(FlamesTest, NewerFlamesOverOlderAndTheCraftOverAll) {
  Frames(2);
  TFlame().Init(99, 99, 1, 1).life = 20;  // older: dim
  TFlame().Init(99, 99, 1, 1);            // newer: bright orange on top
  TFlame().Init(399, 299, 1, 1);          // under the craft
  Frames(1);
  EXPECT_EQ(kit::testing::PixelAt(100, 100), ORANGE);
  EXPECT_EQ(kit::testing::PixelAt(400, 300), WHITE);
}

TEST_F(FlamesTest, OrangeFlamesAppearOnTheFiringSide) {
  StartFlight();
  game.gravity = 0;
  Press(Now() + 1, 'D');  // right thruster: flames fly right
  Frames(20);
  const int x = static_cast<int>(game.craftX);  // the craft has moved left
  EXPECT_GT(Lit(x + 20, 280, 800, 320), 40);
  EXPECT_GT(Count(0xFE7F00, x + 15, 280, x + 25, 320), 0) << "the newest visible flame";
  EXPECT_EQ(Lit(0, 280, x - 20, 320), 0) << "nothing on the left";
}

// Each firing slot throws its flame from its place on the rim, the craft's
// before the tick, at twice the unit speed out from the centre, plus the
// jitter of two draws within two tenths: the vertical one first, the slots
// in order.
TEST_F(FlamesTest, EachFiringSlotThrowsFromTheRimWithItsVerticalJitterFirstInSlotOrder) {
  const std::vector<int> keySets[] = {
      {'D'}, {'D', 'F'}, {'F', 'J', 'K'}, {'D', 'J'}, {'D', 'F', 'J', 'K'}};
  for (const std::vector<int>& keys : keySets) {
    Start();
    StartFlight();
    Frames(2);
    for (int key : keys) Press(Now(), key);
    game.flameList.clear();
    ASSERT_EQ(game.pendingTicks, 1);
    kit::SeedRnd(99);
    std::vector<double> draws;
    for (size_t i = 0; i < 2 * keys.size(); ++i) draws.push_back(kit::Rnd(-0.2f, 0.2f));
    kit::SeedRnd(99);
    const double x = game.craftX, y = game.craftY;
    Frames(1);  // one real tick, with every key of the set held
    ASSERT_EQ(game.flameList.size(), keys.size());
    auto flame = game.flameList.begin();
    for (size_t i = 0; i < keys.size(); ++i, ++flame) {
      const int slot = keys[i] == 'D' ? 0 : keys[i] == 'F' ? 1 : keys[i] == 'J' ? 2 : 3;
      const double a = 90 * slot;
      EXPECT_EQ(flame->vy, kit::SinDeg(a) * 2 + draws[2 * i])
          << keys.size() << " keys, slot " << slot;
      EXPECT_EQ(flame->vx, kit::CosDeg(a) * 2 + draws[2 * i + 1])
          << keys.size() << " keys, slot " << slot;
      EXPECT_LE(std::abs(draws[2 * i]), 0.2f);
      EXPECT_LE(std::abs(draws[2 * i + 1]), 0.2f);
      // Drawn once since, so moved once.
      EXPECT_NEAR(flame->x - flame->vx, x + kit::CosDeg(a) * 15, 1e-9) << "slot " << slot;
      EXPECT_NEAR(flame->y - flame->vy, y + kit::SinDeg(a) * 15, 1e-9) << "slot " << slot;
    }
  }
}
