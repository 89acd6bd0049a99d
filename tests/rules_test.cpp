// Rule changes: the table, the exchange of keys, the timing and the display.
#include <cmath>
#include <map>
#include <vector>

#include "scenario.h"

namespace {

// Changes the rules of a running game, either by calling ChangeRules directly or by letting a
// flight's clock reach the due time, then checks the shared game state and the pixels. Where draws
// are scripted, ScriptRand has to come before the change that consumes them. Times are taken as
// offsets from the start of the flight, and frames advance the clock in 20 ms steps. The gravity
// values are float literals kept in doubles: the exact comparisons below need 0.02 as rounded to
// float, which differs from the double 0.02.
constexpr double G2 = 0.02f, G3 = 0.03f;
// Ends each script in the table test and must still be next in line after ChangeRules; it lies
// within the 0 to 11 asked for there.
constexpr int SENTINEL = 9;

}  // namespace

using RulesTest = Scenario;

// A draw that would not change the current state is passed over and another is taken. With spin 1,
// the script 1, 3, 0 skips both clockwise rows and ends at 0, ROTATION OFF.
TEST_F(RulesTest, EachDrawIsTestedAgainstTheCurrentValues) {
  struct Case {
    double spin, gravity;
    // In the last row 11 picks the exchange, and the 1 and 2 after it choose slots 1 and (1 + 2)
    // mod 4 = 3, hence F and K.
    std::vector<int> draws;
    double spinAfter, gravityAfter;
    const char16_t* message;
  } cases[] = {
      {1, G2, {1, 3, 0}, 0, G2, u"ROTATION OFF"},
      {1, G2, {1, 3, 5, 2}, -1, G2, u"COUNTERCLOCKWISE"},
      {1, G2, {4}, -1.5, G2, u"FAST COUNTERCLOCKWISE"},
      {0, G2, {0, 5, 1}, 1, G2, u"CLOCKWISE"},
      {-1, G2, {2, 4, 3}, 1.5, G2, u"FAST CLOCKWISE"},
      {1.5, G2, {3, 1, 2}, -1, G2, u"COUNTERCLOCKWISE"},
      {-1.5, G2, {0}, 0, G2, u"ROTATION OFF"},
      {0, 0, {6, 7}, 0, G2, u"NORMAL GRAVITY"},
      {0, 0, {6, 8}, 0, -G2, u"INVERSE GRAVITY"},
      {0, 0, {9}, 0, G3, u"INSANE GRAVITY"},
      {0, 0, {10}, 0, -G3, u"SUPER NEGATIVE GRAVITY"},
      {0, G2, {7, 9, 6}, 0, 0, u"GRAVITY OFF"},
      {0, G2, {8}, 0, -G2, u"INVERSE GRAVITY"},
      {0, G3, {10}, 0, -G3, u"SUPER NEGATIVE GRAVITY"},
      {0, -G2, {8, 10, 7}, 0, G2, u"NORMAL GRAVITY"},
      {0, -G3, {9}, 0, G3, u"INSANE GRAVITY"},
      {0, G2, {5, 5, 5, 5, 0, 7, 9, 11, 1, 2}, 0, G2, u"SWITCHED F AND K"},
  };
  for (const Case& c : cases) {
    // A fresh game for each case keeps an earlier row's changes out of the next one.
    Start();
    StartFlight();
    game.spin = c.spin;
    game.gravity = c.gravity;
    std::vector<int> draws = c.draws;
    draws.push_back(SENTINEL);
    kit::testing::ScriptRand(draws);
    ChangeRules();
    EXPECT_EQ(game.message, c.message) << "first draw " << c.draws[0];
    EXPECT_EQ(game.spin, c.spinAfter) << game.message.size();
    EXPECT_EQ(game.gravity, c.gravityAfter);
    EXPECT_EQ(game.changeDone, 1);
    EXPECT_EQ(kit::Rand(0, 11), SENTINEL) << "every scripted draw was used, and no more";
    EXPECT_EQ(game.messageUntil, kit::ClockAdd(kit::Millisecs(), 2000));
  }
}

// The message names the keys the two slots held before the exchange, first drawn slot first. After
// the first swap slot 0 holds F, so exchanging slots 0 and 2 reads F AND J, not D AND J.
TEST_F(RulesTest, TwoExchangesInOneFlight) {
  StartFlight();
  kit::testing::ScriptRand({11, 0, 1});  // slots 0 and 1
  ChangeRules();
  EXPECT_EQ(game.message, u"SWITCHED D AND F");
  EXPECT_EQ(game.slotKeys, (std::array<int, 4>{1, 0, 2, 3}));
  kit::testing::ScriptRand({11, 0, 2});  // slots 0 and 2
  ChangeRules();
  EXPECT_EQ(game.message, u"SWITCHED F AND J");
  EXPECT_EQ(game.slotKeys, (std::array<int, 4>{2, 0, 1, 3}));
  kit::testing::ScriptRand({11, 3, 3});  // slots 3 and (3 + 3) mod 4 = 2
  ChangeRules();
  EXPECT_EQ(game.message, u"SWITCHED K AND F");
  EXPECT_EQ(game.slotKeys, (std::array<int, 4>{2, 0, 3, 1}));
}

TEST_F(RulesTest, SwitchedKeysFireEachOthersFormerDirections) {
  StartFlight();
  kit::testing::ScriptRand({11, 0, 2});  // D and J change sides
  ChangeRules();
  // With gravity off, the thruster is the only thing that could move the craft, so the vertical
  // speed must stay at zero.
  game.gravity = 0;
  Press(Now() + 1, 'D');
  Frames(11);
  EXPECT_GT(game.craftVX, 0.9) << "D now fires the left thruster, pushing right";
  EXPECT_NEAR(game.craftVY, 0, 1e-9);
}

TEST_F(RulesTest, TheFirstChangeIsUniformOverTheRowsThatApply) {
  // The real generator is used here, from a fixed seed, so the counts come out the same on each
  // run.
  kit::SeedRnd(20261222);
  std::map<std::u16string, int> seen;
  const int trials = 16000;
  for (int n = 0; n < trials; ++n) {
    // Every trial starts from the same state; otherwise the previous change would alter which rows
    // apply.
    game.spin = 0;
    game.gravity = G2;
    game.slotKeys = {0, 1, 2, 3};
    ChangeRules();
    // An exchange names different keys from trial to trial, so all messages starting with SWITCHED
    // count as one row.
    ++seen[game.message.rfind(u"SWITCHED", 0) == 0 ? u"SWITCHED" : game.message];
  }
  const std::u16string expected[] = {
      u"CLOCKWISE",   u"COUNTERCLOCKWISE", u"FAST CLOCKWISE",         u"FAST COUNTERCLOCKWISE",
      u"GRAVITY OFF", u"INVERSE GRAVITY",  u"SUPER NEGATIVE GRAVITY", u"SWITCHED"};
  ASSERT_EQ(seen.size(), 8u) << "only the eight rows that apply";
  double chi2 = 0;
  for (const auto& m : expected) {
    // Also keeps seen[m] below from inserting a missing row as zero.
    ASSERT_EQ(seen.count(m), 1u);
    // Each row is expected 2000 times; a count of 2050 would add 50 * 50 / 2000 = 1.25 to the sum.
    double d = seen[m] - trials / 8.0;
    chi2 += d * d / (trials / 8.0);
  }
  // 7 degrees of freedom: 24.3 is exceeded by chance once in a thousand.
  EXPECT_LT(chi2, 24.3);
}

TEST_F(RulesTest, ChangesAreDueEveryFiveSecondsOfFlightAtMostOnePerFrame) {
  StartFlight();
  const int32_t start = game.startTime;
  game.gravity = 0;
  // Draws 1 and 0 turn the spin on and off by turns, so each one applies when its change comes.
  kit::testing::ScriptRand({1, 0, 1, 0});
  std::vector<int32_t> changedAt;
  int32_t lastUntil = game.messageUntil;
  while (kit::ClockDiff(kit::Millisecs(), start) < 20000 && game.gameState == STATE_PLAYING) {
    // Read before the frame, because the frame's wait moves the clock on.
    const int32_t clock = kit::Millisecs();
    Frames(1);
    // A change sets a new end time for its message, which is how it is noticed here.
    if (game.messageUntil != lastUntil) changedAt.push_back(kit::ClockDiff(clock, start));
    lastUntil = game.messageUntil;
  }
  EXPECT_EQ(changedAt, (std::vector<int32_t>{5000, 10000, 15000}));
  EXPECT_EQ(game.nextChange, kit::ClockAdd(start, 20000));
}

// After the stall the changes of 5, 10 and 15 s are overdue. Each frame makes one and moves
// nextChange on by 5 s, until 20 s lies ahead and the last two frames leave it alone.
TEST_F(RulesTest, AfterAStallTheChangesCatchUpOnePerFrame) {
  StartFlight();
  const int32_t start = game.startTime;
  game.gravity = 0;
  kit::testing::ScriptRand({1, 0, 1, 0, 1, 0});
  Frames(1);
  Stall(16000);  // lid closed for 16 s
  std::vector<int32_t> due;
  for (int i = 0; i < 5; ++i) {
    Frames(1);
    due.push_back(kit::ClockDiff(game.nextChange, start));
  }
  EXPECT_EQ(due, (std::vector<int32_t>{10000, 15000, 20000, 20000, 20000}));
  EXPECT_EQ(game.message, u"CLOCKWISE") << "three changes: on, off, on";
}

TEST_F(RulesTest, FarBehindTheCountdownReadsZeroNotANegativeTime) {
  StartFlight();
  game.gravity = 0;
  kit::testing::ScriptRand({1, 0});
  Frames(1);
  Stall(22000);
  Frames(2);  // two changes made, still behind
  // Makes sure the case is really met: nextChange stands at 15 s while the clock is past 22 s.
  ASSERT_LT(kit::ClockDiff(game.nextChange, kit::Millisecs()), 0);
  // The same picture with the texts the band should hold.
  EXPECT_EQ(BandDiffers({u"SKARVEL in 0.0", game.message}, 275, 0, 263, 800, 296), 0);
}

TEST_F(RulesTest, MessageForTwoSecondsNothingInTheThirdCountdownInTheLastTwo) {
  StartFlight();
  game.gravity = 0;
  kit::testing::ScriptRand({1});  // CLOCKWISE: narrower than the countdown
  const int32_t start = game.startTime;
  int mismatches = 0;
  while (kit::ClockDiff(kit::Millisecs(), start) < 10000) {
    // Taken before the frame for the limits below: at 3000 exactly 2.0 s remain and nothing shows
    // yet, while at 7000 the message is still up.
    const int32_t t = kit::ClockDiff(kit::Millisecs(), start);  // the clock the frame draws at
    Frames(1);
    const int far = Count(GREY, 200, 263, 320, 296);  // only the countdown reaches this far left
    const int near = Count(GREY, 320, 263, 480, 296);
    const bool countdown = (t > 3000 && t < 5000) || (t > 8000 && t < 10000);
    const bool message = t >= 5000 && t <= 7000;
    mismatches += (far > 0) != countdown;
    mismatches += (near > 0) != (countdown || message);
    if ((far > 0) != countdown || (near > 0) != (countdown || message))
      ADD_FAILURE() << "at " << t << " ms: far " << far << ", near " << near;
    // Stops after a few failures instead of reporting every remaining frame.
    if (mismatches > 5) break;
  }
  EXPECT_EQ(mismatches, 0);
}

TEST_F(RulesTest, AMessageFromAnEarlierFlightIsNotShown) {
  StartFlight();
  Announce(u"INSANE GRAVITY");
  FramesUntil(STATE_READY, 1000);
  Tap(Now() + 1, 'J');
  FramesUntil(STATE_PLAYING, 3);
  Frames(5);
  EXPECT_EQ(Count(GREY, 200, 263, 600, 296), 0);
}

TEST_F(RulesTest, AnExchangeSwapsTheMarksButNotTheLegend) {
  StartFlight();
  game.gravity = 0;
  kit::testing::ScriptRand({11, 0, 1});  // D (right) and F (below)
  ChangeRules();
  Frames(1);
  // The four marks are probed 15 pixels from the craft's centre at (400, 300); the legend's are at
  // y 560.
  EXPECT_EQ(kit::testing::PixelAt(415, 300), GREEN) << "F's colour now on the right";
  EXPECT_EQ(kit::testing::PixelAt(400, 315), RED) << "D's below";
  EXPECT_EQ(kit::testing::PixelAt(385, 300), YELLOW);
  EXPECT_EQ(kit::testing::PixelAt(400, 285), BLUE);
  EXPECT_EQ(kit::testing::PixelAt(180 - 18, 560), RED);
  EXPECT_EQ(kit::testing::PixelAt(280 - 18, 560), GREEN);
}

// Tenths are cut off, not rounded: at 3120 ms 1880 ms remain, shown as 1.8, and at 4920 ms the
// last 80 ms read 0.0.
TEST_F(RulesTest, TheCountdownReadsOneNineDownToZeroInTheShortForm) {
  StartFlight();
  game.gravity = 0;
  game.craftY = 450;  // out of the middle line
  struct Case {
    // Must be a multiple of 20 and rise from case to case, since one flight serves them all and
    // its clock only moves forward.
    int32_t at;  // ms of flight when the frame is drawn
    const char16_t* shown;
  } cases[] = {
      {3000, u""},  // 2.0 s left: not yet
      {3020, u"SKARVEL in 1.9"},
      {3100, u"SKARVEL in 1.9"},
      {3120, u"SKARVEL in 1.8"},
      {3980, u"SKARVEL in 1.0"},
      {4000, u"SKARVEL in 1.0"},
      {4020, u"SKARVEL in 0.9"},
      {4900, u"SKARVEL in 0.1"},
      {4920, u"SKARVEL in 0.0"},
      {4980, u"SKARVEL in 0.0"},
  };
  for (const Case& c : cases) {
    while (kit::ClockDiff(kit::Millisecs(), game.startTime) < c.at) Frames(1);
    ASSERT_EQ(kit::ClockDiff(kit::Millisecs(), game.startTime), c.at);
    Frames(1);
    ASSERT_EQ(game.gameState, STATE_PLAYING);
    EXPECT_EQ(BandDiffers({c.shown}, 275, 0, 263, 800, 296), 0) << "at " << c.at << " ms";
  }
}
