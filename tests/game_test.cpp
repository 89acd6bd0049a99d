// The core game on the headless host: states, timing, physics and the screen.
#include <cmath>
#include <vector>

#include "scenario.h"

using GameTest = Scenario;

TEST_F(GameTest, StartUpOpensTheWindowAndResetsInTheFirstFrame) {
  EXPECT_TRUE(kit::testing::WindowOpen());
  EXPECT_EQ(game.gameState, STATE_RESET);
  Frames(1);
  EXPECT_EQ(game.gameState, STATE_READY);
  EXPECT_EQ(game.craftX, 400);
  EXPECT_EQ(game.craftY, 300);
  EXPECT_EQ(game.gravity, 0.0199999995529651641845703125);
  EXPECT_EQ(game.slotKeys, (std::array<int, 4>{0, 1, 2, 3}));
  EXPECT_EQ(Now(), 20) << "one 50 Hz tick per frame";
}

TEST_F(GameTest, CraftLeftAloneLeavesTheBottomAtTick173) {
  StartFlight();
  int ticks = 0;
  while (game.gameState == STATE_PLAYING) {
    ticks += game.pendingTicks;
    ASSERT_TRUE(Frame());
    ASSERT_LT(ticks, 1000);
  }
  EXPECT_EQ(ticks, 173);
  EXPECT_EQ(game.gameState, STATE_OVER);
  EXPECT_NEAR(game.craftY, 300 + GRAVITY_NORMAL * 173 * 174 / 2, 1e-9);
  EXPECT_EQ(game.craftX, 400);
  EXPECT_EQ(game.bestTime, 173 * 20) << "tick n runs in the frame whose elapsed is 20n";
}

TEST_F(GameTest, OppositeThrustersCancelAndAllFourLeaveOnlyGravity) {
  struct Case {
    std::vector<int> keys;
    double vx, vy;  // after 10 ticks
  } cases[] = {
      {{'D', 'J'}, 0, 0.2},                                // right and left cancel: gravity alone
      {{'F', 'K'}, 0, 0.2},                                // down and up cancel
      {{'D', 'F', 'J', 'K'}, 0, 0.2}, {{'D'}, -1.0, 0.2},  // right thruster pushes left
      {{'F'}, 0, 0.2 - 1.0},                               // bottom thruster pushes up
  };
  for (const Case& c : cases) {
    Start();
    Frames(1);
    for (int key : c.keys) Press(Now() + 1, key);
    FramesUntil(STATE_PLAYING, 3);
    int ticks = 0;
    while (ticks < 10) {
      ticks += game.pendingTicks;
      Frames(1);
    }
    ASSERT_EQ(ticks, 10);
    EXPECT_NEAR(game.craftVX, c.vx, 1e-6) << c.keys.size() << " keys from " << char(c.keys[0]);
    EXPECT_NEAR(game.craftVY, c.vy, 1e-6) << c.keys.size() << " keys from " << char(c.keys[0]);
  }
}

TEST_F(GameTest, AKeyHeldThroughTheEndDoesNotRestartTheGame) {
  Frames(1);
  Press(Now() + 1, 'K');  // held for good: the top thruster pushes the craft down
  EXPECT_EQ(FramesUntil(STATE_PLAYING, 5), 2);
  FramesUntil(STATE_OVER, 500);
  ASSERT_EQ(game.gameState, STATE_OVER);
  Frames(1);
  EXPECT_EQ(game.gameState, STATE_RESET) << "the over state lasts one frame";
  Frames(1);
  EXPECT_EQ(game.gameState, STATE_READY);
  Frames(50);
  EXPECT_EQ(game.gameState, STATE_READY) << "a key held since the flight must not start one";
  Release(Now() + 1, 'K');
  Press(Now() + 3, 'K');
  Frames(2);
  EXPECT_EQ(game.gameState, STATE_PLAYING) << "a fresh press does";
}

TEST_F(GameTest, KeysAreAskedInOrderAndAskingStopsAtTheFirstHit) {
  Frames(1);
  Tap(Now() + 1, 'K');
  Tap(Now() + 2, 'D');
  Frames(2);
  ASSERT_EQ(game.gameState, STATE_PLAYING);
  // K's hit was never read; nothing reads it in a flight, and the over
  // state's flush forgets it, so it cannot start the next flight.
  EXPECT_EQ(kit::KeyHit('K'), 1);
}

TEST_F(GameTest, UnreadHitsAreForgottenByTheOverStateFlush) {
  Frames(1);
  Tap(Now() + 1, 'D');
  Tap(Now() + 2, 'K');
  FramesUntil(STATE_OVER, 500);
  FramesUntil(STATE_READY, 5);
  Frames(20);
  EXPECT_EQ(game.gameState, STATE_READY);
}

TEST_F(GameTest, ElapsedIsRefreshedOnlyByThePlayingFrames) {
  Frames(1);
  Tap(Now() + 1, 'D');
  Frames(2);
  ASSERT_EQ(game.gameState, STATE_PLAYING);
  EXPECT_EQ(game.elapsed, 0) << "the start frame still shows the previous flight's time";
  Frames(1);
  EXPECT_EQ(game.elapsed, 20);
  Frames(10);
  EXPECT_EQ(game.elapsed, 220);
}

TEST_F(GameTest, ALateFrameIsCaughtUpWithSeveralTicksInTheNextFrame) {
  StartFlight();
  Frames(3);
  Stall(95);  // this frame took 95 ms to draw
  Frames(1);
  EXPECT_EQ(game.pendingTicks, 5) << "the wait still blocks until the next tick";
  const double vy = game.craftVY;
  Frames(1);
  EXPECT_NEAR(game.craftVY - vy, 5 * game.gravity, 1e-12) << "all five ticks ran";
  EXPECT_EQ(game.pendingTicks, 1);
}

TEST_F(GameTest, TheRemainingTicksOfAFrameRunAfterTheFlightEnds) {
  StartFlight();
  while (game.craftY < 590) Frames(1);
  Stall(200);
  Frames(2);
  ASSERT_EQ(game.gameState, STATE_OVER);
  EXPECT_EQ(game.bestTime, game.elapsed);
  EXPECT_GT(game.craftY, 600 + 5 * game.craftVY) << "ticks after the edge kept moving the craft";
}

TEST_F(GameTest, ATiedFlightLeavesTheBestTimeAndBestIsShownOnlyOnceSet) {
  StartFlight();
  Frames(5);
  EXPECT_EQ(Count(GREY, 200, 20, 600, 60), 0) << "no best time before the first flight";
  FramesUntil(STATE_READY, 1000);
  const int32_t best = game.bestTime;
  ASSERT_EQ(best, 173 * 20);
  EXPECT_GT(Count(GREY, 200, 20, 600, 60), 50) << "your best: is shown once set";
  // The same fall again lasts exactly as long.
  Tap(Now() + 1, 'F');
  FramesUntil(STATE_OVER, 1000);
  EXPECT_EQ(game.elapsed, best);
  EXPECT_EQ(game.bestTime, best);
}

TEST_F(GameTest, EscapeOrACloseRequestEndsTheLoopBeforeTheNextFrame) {
  struct Case {
    EventKind kind;
    int code;
  } cases[] = {{EventKind::Press, kit::KEY_ESCAPE}, {EventKind::Close, 0}};
  for (const Case& c : cases) {
    Start();
    Frames(3);
    kit::testing::Schedule(Now() + 1, c.kind, c.code);
    Frames(1);  // the event arrives during this frame's wait
    EXPECT_FALSE(Frame());
  }
}

TEST_F(GameTest, EscapePressedBeforeTheFirstFrameEndsTheProgramAtOnce) {
  kit::testing::Schedule(0, EventKind::Press, kit::KEY_ESCAPE);
  EXPECT_FALSE(Frame());
  EXPECT_EQ(game.gameState, STATE_RESET);
}

TEST_F(GameTest, AKeyHeldBeforeTheWindowOpenedReadsAsNotHeld) {
  kit::testing::Reset(clockStart);
  Press(0, 'D');
  EXPECT_EQ(kit::KeyDown('D'), 0) << "no window, no keyboard";
  StartUp();
  Frames(5);
  EXPECT_EQ(game.gameState, STATE_READY);
}

TEST_F(GameTest, FocusLossFlushesAHeldThruster) {
  StartFlight();
  Press(Now() + 1, 'J');
  Frames(2);
  EXPECT_EQ(kit::KeyDown('J'), 1);
  kit::testing::Schedule(Now() + 1, EventKind::FocusLost);
  kit::testing::Schedule(Now() + 2, EventKind::FocusGained);
  kit::testing::Schedule(Now() + 3, EventKind::Press, 'J');  // auto-repeat seen as a press
  Frames(1);
  EXPECT_EQ(kit::KeyDown('J'), 0);
  const double vx = game.craftVX;
  Frames(3);
  EXPECT_EQ(game.craftVX, vx) << "the thruster stopped firing";
  EXPECT_EQ(game.gameState, STATE_PLAYING) << "the game goes on";
}

TEST_F(GameTest, ReadyScreenPicture) {
  Frames(2);
  // Craft: white disc centred half a pixel right of and below (400, 300).
  EXPECT_EQ(kit::testing::PixelAt(400, 300), WHITE);
  EXPECT_EQ(kit::testing::PixelAt(400, 300 - 10), WHITE);
  EXPECT_EQ(kit::testing::PixelAt(400 - 10, 300 + 10), WHITE);
  EXPECT_EQ(kit::testing::PixelAt(400 + 19, 300), 0u);
  // Marks: red right, green below, yellow left, blue above.
  EXPECT_EQ(kit::testing::PixelAt(415, 300), RED);
  EXPECT_EQ(kit::testing::PixelAt(418, 300), RED);
  EXPECT_EQ(kit::testing::PixelAt(400, 315), GREEN);
  EXPECT_EQ(kit::testing::PixelAt(385, 300), YELLOW);
  EXPECT_EQ(kit::testing::PixelAt(400, 285), BLUE);
  // Legend discs at 180, 280, 520, 620 with black letters on them.
  const int cx[] = {180, 280, 520, 620};
  const uint32_t colour[] = {RED, GREEN, YELLOW, BLUE};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(kit::testing::PixelAt(cx[i] - 18, 560), colour[i]) << i;
    EXPECT_EQ(kit::testing::PixelAt(cx[i] + 18, 560), colour[i]) << i;
    EXPECT_GT(Count(0, cx[i] - 8, 552, cx[i] + 8, 570), 20) << "letter ink on disc " << i;
    EXPECT_EQ(Count(0, cx[i] - 6, 544, cx[i] + 6, 551), 0) << "nothing black above the letter";
  }
  // The prompt's ink lies within x 216..584 and rows 242..259.
  EXPECT_GT(Count(WHITE, 216, 242, 584, 260), 300);
  EXPECT_EQ(Count(WHITE, 0, 200, 216, 300), 0);
  EXPECT_EQ(Count(WHITE, 584, 200, 800, 270), 0);
  EXPECT_EQ(Count(WHITE, 0, 200, 800, 242), 0);
  // Nothing grey: no times yet.
  EXPECT_EQ(Count(GREY, 0, 0, 800, 600), 0);
}

TEST_F(GameTest, FlightTimeIsShownWhilePlaying) {
  StartFlight();
  Frames(3);
  EXPECT_GT(Count(GREY, 300, 548, 500, 572), 50);
  EXPECT_EQ(Count(WHITE, 216, 242, 584, 260), 0) << "no prompt in flight";
}

TEST(FormatTime, LongAndShortForms) {
  struct Case {
    int32_t ms;
    int longForm;
    const char16_t* text;
  } cases[] = {
      {65300, 1, u"1:05.3"},
      {9870, 1, u"0:09.8"},
      {62 * 60000 + 3450, 1, u"62:03.4"},
      {0, 1, u"0:00.0"},
      {59999, 1, u"0:59.9"},
      {60000, 1, u"1:00.0"},
      {1999, 0, u"1.9"},
      {40, 0, u"0.0"},
      {61500, 0, u"1.5"},
      {0, 0, u"0.0"},
      {-1500, 0, u"-1.-5"},
      {-65300, 1, u"-1:-5.-3"},
      {2147483647, 1, u"35791:23.6"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatTime(c.ms, c.longForm), c.text) << c.ms << (c.longForm ? " long" : " short");
}
