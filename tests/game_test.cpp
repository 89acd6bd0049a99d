// The core game on the headless host: states, timing, physics and the screen.
#include <bit>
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

TEST_F(GameTest, AFreshPressDuringTheOverFrameKeepsTheOverState) {
  // The over handler alone, so its queries count from its flush: 1 is the
  // flush, 2 to 5 ask D, F, J and K.
  struct Case {
    int query, key;
    int state;
    const char* why;
  } cases[] = {
      {1, 'D', STATE_RESET, "a press the flush takes off the queue is forgotten"},
      {2, 'D', STATE_OVER, "a press that arrives as D is asked"},
      {4, 'J', STATE_OVER, "a press that arrives as J is asked"},
      {5, 'K', STATE_OVER, "a press that arrives as the last key is asked"},
      {3, 'D', STATE_RESET, "a press after D was asked"},
      {6, 'F', STATE_RESET, "a press after every query"},
      {2, 'A', STATE_RESET, "a press of another key"},
  };
  for (const Case& c : cases) {
    Start();
    StartFlight();
    FramesUntil(STATE_OVER, 500);
    ASSERT_EQ(game.gameState, STATE_OVER);
    kit::testing::ScheduleAtQuery(c.query, EventKind::Press, c.key);
    UpdateOver();
    EXPECT_EQ(game.gameState, c.state) << c.why;
  }
}

TEST_F(GameTest, EachThrusterFiresAsItsKeyIsAtItsOwnQuery) {
  // One tick asks D, F, J and K (slots 0 to 3) as its queries 1 to 4.
  struct Case {
    int held;  // key index held before the tick, or -1
    int query;
    EventKind kind;
    int key;
    int firstTick, secondTick;  // slots fired, one bit each
  } cases[] = {
      {0, 2, EventKind::Release, 0, 0b0001, 0b0000},  // D let go after its query
      {2, 3, EventKind::Release, 2, 0b0000, 0b0000},  // J let go as it is asked
      {-1, 2, EventKind::Press, 1, 0b0010, 0b0010},   // F pressed as it is asked
      {-1, 2, EventKind::Press, 0, 0b0000, 0b0001},   // D pressed after its query
      {-1, 4, EventKind::Press, 3, 0b1000, 0b1000},   // K pressed at the last query
      {-1, 5, EventKind::Press, 3, 0b0000, 0b1000},   // K pressed during the next tick
  };
  for (const Case& c : cases) {
    Start();
    StartFlight();
    game.gravity = 0;
    if (c.held >= 0) Press(Now(), game.keyCodes[c.held]);
    kit::AppTerminate();  // takes the held key's press off the queue
    kit::testing::ScheduleAtQuery(c.query, c.kind, game.keyCodes[c.key]);
    for (int fired : {c.firstTick, c.secondTick}) {
      const size_t flames = game.flameList.size();
      StepCraft();
      double pushX = 0, pushY = 0;
      for (int slot = 0; slot < NUM_KEYS; ++slot) {
        if (!(fired >> slot & 1)) continue;
        pushX -= kit::CosDeg(90 * slot) * THRUST;
        pushY -= kit::SinDeg(90 * slot) * THRUST;
      }
      EXPECT_NEAR(game.pushX, pushX, 1e-12) << "query " << c.query << ", fired " << fired;
      EXPECT_NEAR(game.pushY, pushY, 1e-12) << "query " << c.query << ", fired " << fired;
      EXPECT_EQ(game.flameList.size() - flames, static_cast<size_t>(std::popcount(unsigned(fired))))
          << "query " << c.query;
    }
  }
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
  EXPECT_EQ(game.bestTime, 173 * 20) << "scored at the tick that left the field";
  EXPECT_GT(game.elapsed, game.bestTime);
  EXPECT_GT(game.craftY, 600 + 5 * game.craftVY) << "ticks after the edge kept moving the craft";
}

// A stopped process (Ctrl+Z, then fg) wakes to many catch-up ticks in one
// frame: the fall still scores only its own 3.46 s, wherever the stall falls.
TEST_F(GameTest, AStallMidFlightScoresOnlyTheFlight) {
  for (int before : {1, 60, 171}) {
    Start();
    StartFlight();
    while (game.elapsed < before * 20) Frames(1);
    Stall(30'000);
    Frames(2);
    ASSERT_EQ(game.gameState, STATE_OVER) << before;
    EXPECT_EQ(game.bestTime, 173 * 20) << "stalled after " << before << " ticks";
    EXPECT_GT(game.elapsed, 30'000);
  }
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

TEST_F(GameTest, ATapOfEscapeWithinOneFrameEndsTheLoop) {
  for (int state : {STATE_READY, STATE_PLAYING}) {
    Start();
    if (state == STATE_PLAYING) StartFlight();
    Frames(3);
    ASSERT_EQ(game.gameState, state);
    Tap(Now() + 1, kit::KEY_ESCAPE, 0);  // down and up before the frame asks
    Frames(1);
    EXPECT_FALSE(kit::KeyDown(kit::KEY_ESCAPE));
    EXPECT_FALSE(Frame()) << "state " << state;
  }
  // A tap while the game is stalled is seen by the next frame too.
  Start();
  Frames(2);
  Tap(Now() + 5, kit::KEY_ESCAPE, 3);
  Stall(50);
  EXPECT_FALSE(Frame());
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

TEST_F(GameTest, TheFieldHoldsItsLeftAndTopEdgesButNotItsRightAndBottom) {
  struct Case {
    double x, y, vx, vy;  // one tick moves the craft by exactly (vx, vy)
    bool over;
  } cases[] = {
      {1, 300, -1, 0, false}, {0.5, 300, -1, 0, true},    // x = 0 inside, x < 0 out
      {400, 1, 0, -1, false}, {400, 0.5, 0, -1, true},    // y = 0 inside, y < 0 out
      {799, 300, 1, 0, true}, {798.5, 300, 1, 0, false},  // x = 800 out, 799.5 inside
      {400, 599, 0, 1, true}, {400, 598.5, 0, 1, false},  // y = 600 out, 599.5 inside
  };
  for (const Case& c : cases) {
    Start();
    StartFlight();
    Frames(10);
    game.gravity = 0;
    game.craftX = c.x;
    game.craftY = c.y;
    game.craftVX = c.vx;
    game.craftVY = c.vy;
    StepCraft();
    ASSERT_EQ(game.craftX, c.x + c.vx);
    ASSERT_EQ(game.craftY, c.y + c.vy);
    EXPECT_EQ(game.gameState, c.over ? STATE_OVER : STATE_PLAYING)
        << "at (" << game.craftX << ", " << game.craftY << ")";
    EXPECT_EQ(game.bestTime, c.over ? game.elapsed : 0);
  }
}

TEST_F(GameTest, FlightsEndAtTheLeftTheRightAndTheTop) {
  struct Case {
    int key;  // held from the start, gravity off
    double gravity;
    const char* side;
  } cases[] = {
      {'D', 0, "left"},              // the right thruster pushes left
      {'J', 0, "right"},             // the left thruster pushes right
      {'F', GRAVITY_NORMAL, "top"},  // the bottom thruster beats gravity
  };
  for (const Case& c : cases) {
    Start();
    Frames(1);
    Press(Now() + 1, c.key);
    FramesUntil(STATE_PLAYING, 3);
    ASSERT_EQ(game.gameState, STATE_PLAYING);
    game.gravity = c.gravity;
    FramesUntil(STATE_OVER, 1000);
    ASSERT_EQ(game.gameState, STATE_OVER) << c.side;
    const std::string side = game.craftX < 0      ? "left"
                             : game.craftX >= 800 ? "right"
                             : game.craftY < 0    ? "top"
                                                  : "bottom";
    EXPECT_EQ(side, c.side);
    EXPECT_GT(game.bestTime, 0) << c.side;
    EXPECT_EQ(game.bestTime, game.elapsed) << c.side;
  }
}

// Each spin: a second of frames turns the ring by its rate; then, with D
// held, every tick thrusts from the angle before that tick's turn.
TEST_F(GameTest, TheRingTurnsFiftyOrSeventyFiveDegreesASecondAndThrustTurnsWithIt) {
  struct Case {
    double spin, degreesPerSecond;
  } cases[] = {{1, 50}, {-1, -50}, {1.5, 75}, {-1.5, -75}};
  for (const Case& c : cases) {
    Start();
    StartFlight();
    game.gravity = 0;
    game.spin = c.spin;
    int ticks = 0;
    const int64_t start = Now();
    while (Now() - start < 1000) {
      ticks += game.pendingTicks;
      Frames(1);
    }
    EXPECT_EQ(ticks, 50);
    EXPECT_EQ(game.craftAngle, c.degreesPerSecond) << "spin " << c.spin;

    Press(Now(), 'D');
    kit::AppTerminate();  // takes the press off the queue
    for (int tick = 0; tick < 120; ++tick) {
      const double before = game.craftAngle;
      StepCraft();
      ASSERT_EQ(game.pushX, -kit::CosDeg(before) * THRUST) << c.spin << ", tick " << tick;
      ASSERT_EQ(game.pushY, -kit::SinDeg(before) * THRUST) << c.spin << ", tick " << tick;
      ASSERT_EQ(game.craftAngle, before + c.spin);
    }
  }
}

TEST_F(GameTest, TheMarksAreDrawnWhereTheTurnedRingPutsThem) {
  StartFlight();
  game.gravity = 0;
  game.spin = 1.5;
  for (int ticks = 0; ticks < 30;) {  // 45 degrees
    ticks += game.pendingTicks;
    Frames(1);
  }
  ASSERT_EQ(game.craftAngle, 45);
  ASSERT_EQ(game.craftX, 400);
  // Mark i is centred 15 pixels out at 45 + 90i degrees, plus half a pixel.
  const uint32_t colours[] = {RED, GREEN, YELLOW, BLUE};
  for (int slot = 0; slot < NUM_KEYS; ++slot) {
    const double a = 45 + 90 * slot;
    const int x = static_cast<int>(400.5 + 15 * kit::CosDeg(a));
    const int y = static_cast<int>(300.5 + 15 * kit::SinDeg(a));
    EXPECT_EQ(Count(colours[slot], x - 1, y - 1, x + 2, y + 2), 9) << "slot " << slot;
  }
  // Where the unturned ring had its marks, the craft's white shows.
  EXPECT_EQ(kit::testing::PresentedPixel(415, 300), WHITE);
  EXPECT_EQ(kit::testing::PresentedPixel(400, 315), WHITE);
  EXPECT_EQ(kit::testing::PresentedPixel(385, 300), WHITE);
  EXPECT_EQ(kit::testing::PresentedPixel(400, 285), WHITE);
}
