// Pads as the thrusters' keys, on the headless host: what each button and the
// stick press, how presses and releases reach the keyboard, the focus rules,
// and a flight started and steered from a pad.
#include "gamepad.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit.h"
#include "scenario.h"
#include "testing.h"

using kit::pad::PadState;

namespace {

// The game's play keys, each on the pad way that pushes the craft as it does.
void BindPlayKeys() {
  // The expected strings below rest on this table: left presses D, up F, right J and down K. A
  // changed binding here changes the expected letters throughout these tests.
  kit::PlayKey('D', kit::PAD_LEFT, u"D", 255, 0, 0);
  kit::PlayKey('F', kit::PAD_UP, u"F", 0, 255, 0);
  kit::PlayKey('J', kit::PAD_RIGHT, u"J", 255, 255, 0);
  kit::PlayKey('K', kit::PAD_DOWN, u"K", 0, 128, 255);
}

// Runs anew for each table case, so a key or pad still held at the end of one case can't leak into
// the next, and event times can count from 0.
void Open() {
  kit::testing::Reset(0);
  BindPlayKeys();
  kit::Graphics(800, 600);
}

// Runs the clock to t, taking the events up to then off the queue.
void RunTo(int64_t t) {
  // Stall takes a length, not a time, so the target is turned into a difference. Callers must pass
  // times that never go backwards.
  kit::testing::Stall(t - kit::testing::Now());
  // Called for its effect: asking about termination takes the due events off the queue. The answer
  // is dropped, and a close request with it.
  kit::AppTerminate();
}

// The thruster keys held now, as letters.
std::string Held() {
  std::string s;
  // The letters come out in this fixed order, not in the order of pressing, so K pressed before D
  // still reads "DK".
  for (char key : {'D', 'F', 'J', 'K'})
    if (kit::KeyDown(key)) s += key;
  return s;
}

// The thruster keys hit since last asked, as letters.
std::string Hit() {
  // Reading a hit clears it, so a second call without a new press gives an empty string. A key
  // pressed several times between calls still adds one letter.
  std::string s;
  for (char key : {'D', 'F', 'J', 'K'})
    if (kit::KeyHit(key)) s += key;
  return s;
}

// Positive y points down: Stick(0, -0.6) is up and presses F. The buttons stay released, so only
// the stick can press a key.
PadState Stick(double x, double y) {
  PadState s{};
  s.stickX = x;
  s.stickY = y;
  return s;
}

// Takes a pointer to the member, so a table row can name its button. The other buttons stay
// released and the stick centred.
PadState With(bool PadState::*button) {
  PadState s{};
  s.*button = true;
  return s;
}

}  // namespace

TEST(Gamepad, EachButtonAndTheStickHoldTheKeyOfTheirPush) {
  struct Case {
    const char* name;
    PadState state;
    // Serves for both checks, since every key held after a single event on a fresh host was also
    // hit once.
    const char* held;
  } cases[] = {
      {"nothing", {}, ""},
      {"d-pad left", With(&PadState::dpadLeft), "D"},
      {"west (X)", With(&PadState::west), "D"},
      {"d-pad up", With(&PadState::dpadUp), "F"},
      {"north (Y)", With(&PadState::north), "F"},
      {"d-pad right", With(&PadState::dpadRight), "J"},
      {"east (B)", With(&PadState::east), "J"},
      {"d-pad down", With(&PadState::dpadDown), "K"},
      {"south (A)", With(&PadState::south), "K"},
      {"stick left", Stick(-0.6, 0), "D"},
      {"stick up", Stick(0, -0.6), "F"},
      {"stick right", Stick(0.6, 0), "J"},
      {"stick down", Stick(0, 0.6), "K"},
      {"stick at half its travel", Stick(-0.5, 0.5), ""},
      {"stick short of half", Stick(0.45, -0.49), ""},
      {"stick down and right", Stick(0.8, 0.8), "JK"},
      {"stick full up and left", Stick(-1, -1), "DF"},
  };
  for (const Case& c : cases) {
    Open();
    kit::testing::SchedulePad(1, 0, c.state);
    RunTo(1);
    EXPECT_EQ(Held(), c.held) << c.name;
    EXPECT_EQ(Hit(), c.held) << c.name;
  }
}

// The two sources differ in layout and in the sign of y, yet must end in the same keys. The keys
// are compared rather than the PadStates, so slight differences in scaling don't matter: a thumb
// of -16500 out of 32768 is about -0.504, its partner row says -0.51, and both pass half and hold
// D.
TEST(Gamepad, XInputAndTheBrowsersStandardMappingReadTheSameButtons) {
  struct Case {
    const char* name;
    uint16_t xinputButtons;
    int16_t thumbX, thumbY;  // up positive
    // Indices of the pressed buttons in the standard mapping, where 0 to 3 are the face buttons
    // and 12 to 15 the d-pad.
    std::vector<int> standardPressed;
    double axisX, axisY;  // down positive
    const char* held;
  } cases[] = {
      {"nothing", 0, 0, 0, {}, 0, 0, ""},
      {"d-pad up", 0x0001, 0, 0, {12}, 0, 0, "F"},
      {"d-pad down", 0x0002, 0, 0, {13}, 0, 0, "K"},
      {"d-pad left", 0x0004, 0, 0, {14}, 0, 0, "D"},
      {"d-pad right", 0x0008, 0, 0, {15}, 0, 0, "J"},
      {"A, south", 0x1000, 0, 0, {0}, 0, 0, "K"},
      {"B, east", 0x2000, 0, 0, {1}, 0, 0, "J"},
      {"X, west", 0x4000, 0, 0, {2}, 0, 0, "D"},
      {"Y, north", 0x8000, 0, 0, {3}, 0, 0, "F"},
      {"start, back and shoulders",
       0x0010 | 0x0020 | 0x0100 | 0x0200,
       0,
       0,
       {4, 5, 8, 9},
       0,
       0,
       ""},
      {"stick up", 0, 0, 32767, {}, 0, -1, "F"},
      {"stick down", 0, 0, -32768, {}, 0, 1, "K"},
      {"stick left past half", 0, -16500, 0, {}, -0.51, 0, "D"},
      {"stick right short of half", 0, 16000, 0, {}, 0.49, 0, ""},
      {"all four buttons", 0xF000, 0, 0, {0, 1, 2, 3}, 0, 0, "DFJK"},
  };
  for (const Case& c : cases) {
    // The standard mapping numbers its buttons 0 to 16, hence 17 entries.
    std::vector<int> pressed(17, 0);
    for (int i : c.standardPressed) pressed[i] = 1;
    const double axes[4] = {c.axisX, c.axisY, 0, 0};
    const PadState states[] = {
        kit::pad::FromXInput(c.xinputButtons, c.thumbX, c.thumbY),
        kit::pad::FromStandard(pressed.data(), static_cast<int>(pressed.size()), axes, 4)};
    for (const PadState& state : states) {
      Open();
      kit::testing::SchedulePad(1, 3, state);
      RunTo(1);
      // The address tells which translation failed: the first element of states is the XInput one.
      EXPECT_EQ(Held(), c.held) << c.name << (&state == states ? " (XInput)" : " (standard)");
    }
  }
  // A pad with fewer buttons and axes than the standard has reads as released.
  const int one[1] = {1};
  // The single button is index 0, south. With no axes the pointer is null, so the counts must be
  // heeded before anything is read.
  const PadState small = kit::pad::FromStandard(one, 1, nullptr, 0);
  bool held[kit::pad::DIRECTIONS];
  kit::pad::DirectionsHeld(small, held);
  EXPECT_TRUE(held[3]);
  EXPECT_FALSE(held[0] || held[1] || held[2]);
}

// Each case is a script run on one host, with the keys checked after every step. The rules it
// fixes: a key is hit only when its first holder presses it, stays down until the last lets go,
// and after a focus loss or flush goes unheard until released. That deafness belongs to the pad's
// key, not to the button: swapping south for d-pad down in one event keeps K deaf, while west, a
// different key, is heard at once.
TEST(Gamepad, PadsPressAndReleaseKeysAsTheKeyboardDoes) {
  const PadState none{}, a = With(&PadState::south), down = With(&PadState::dpadDown),
                         x = With(&PadState::west);
  enum class E { Pad, PadGone, FocusLost, FocusGained, Flush };
  struct Step {
    E kind;
    // Read only by the Pad and PadGone steps.
    int pad;
    PadState state;
    const char* held;
    const char* hit;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"press and release", {{E::Pad, 0, a, "K", "K"}, {E::Pad, 0, none, "", ""}}},
      {"an unchanged state is no new press",
       {{E::Pad, 0, a, "K", "K"}, {E::Pad, 0, a, "K", ""}, {E::Pad, 0, a, "K", ""}}},
      {"two inputs of one key press it once and hold it while either does",
       {{E::Pad, 0, a, "K", "K"},
        {E::Pad, 0, Stick(0, 0.9), "K", ""},
        {E::Pad, 0, down, "K", ""},
        {E::Pad, 0, none, "", ""}}},
      {"two pads hold a key together",
       {{E::Pad, 0, a, "K", "K"},
        {E::Pad, 7, a, "K", ""},
        {E::Pad, 0, none, "K", ""},
        {E::Pad, 7, none, "", ""}}},
      {"each pad its own keys",
       {{E::Pad, 0, a, "K", "K"}, {E::Pad, 1, x, "DK", "D"}, {E::Pad, 0, none, "D", ""}}},
      {"unplugging lets go", {{E::Pad, 4, x, "D", "D"}, {E::PadGone, 4, none, "", ""}}},
      {"unplugging another pad changes nothing",
       {{E::Pad, 4, x, "D", "D"}, {E::PadGone, 5, none, "D", ""}}},
      {"held through a focus loss stays off until pressed again",
       {{E::Pad, 0, a, "K", "K"},
        {E::FocusLost, 0, none, "", ""},
        {E::FocusGained, 0, none, "", ""},
        {E::Pad, 0, a, "", ""},
        {E::Pad, 0, none, "", ""},
        {E::Pad, 0, a, "K", "K"}}},
      {"pressed without the focus stays off after it comes back",
       {{E::FocusLost, 0, none, "", ""},
        {E::Pad, 0, a, "", ""},
        {E::FocusGained, 0, none, "", ""},
        {E::Pad, 0, a, "", ""},
        {E::Pad, 0, none, "", ""},
        {E::Pad, 0, a, "K", "K"}}},
      {"one button deaf, another fresh",
       {{E::Pad, 0, a, "K", "K"},
        {E::FocusLost, 0, none, "", ""},
        {E::FocusGained, 0, none, "", ""},
        {E::Pad, 0, down, "", ""},  // the same key, still held: still deaf
        {E::Pad, 0, x, "D", "D"}}},
      {"a pad plugged in after the focus came back counts",
       {{E::FocusLost, 0, none, "", ""},
        {E::FocusGained, 0, none, "", ""},
        {E::Pad, 2, a, "K", "K"}}},
      {"the flush leaves a held pad key deaf until let go",
       {{E::Pad, 0, a, "K", "K"},
        {E::Flush, 0, none, "", ""},
        {E::Pad, 0, none, "", ""},
        {E::Pad, 0, a, "K", "K"}}},
  };
  for (const Case& c : cases) {
    Open();
    int64_t t = 0;
    for (const Step& s : c.steps) {
      using kit::testing::EventKind;
      // A millisecond for each step keeps the events in script order and makes t the step number
      // in a failure message.
      ++t;
      if (s.kind == E::Pad) kit::testing::SchedulePad(t, s.pad, s.state);
      if (s.kind == E::PadGone) kit::testing::Schedule(t, EventKind::PadGone, s.pad);
      if (s.kind == E::FocusLost) kit::testing::Schedule(t, EventKind::FocusLost);
      if (s.kind == E::FocusGained) kit::testing::Schedule(t, EventKind::FocusGained);
      RunTo(t);
      // Flush is a direct call, not a queued event, so it comes after RunTo has taken the earlier
      // events and before the keys are read.
      if (s.kind == E::Flush) kit::FlushKeys();
      EXPECT_EQ(Held(), s.held) << c.name << ", step " << t;
      EXPECT_EQ(Hit(), s.hit) << c.name << ", step " << t;
    }
  }
}

using GamepadTest = Scenario;

// A pad plays the game as the keys do: its press starts a flight, and it
// fires the thruster of the key it stands for.
TEST_F(GamepadTest, APadPressStartsAFlightAndFiresTheThruster) {
  ASSERT_TRUE(Frame());  // the reset frame
  // A tap of 2 ms, let go again so that K is not still thrusting when the speed is noted below.
  kit::testing::SchedulePad(Now() + 1, 0, With(&PadState::south));
  kit::testing::SchedulePad(Now() + 3, 0, PadState{});
  FramesUntil(STATE_PLAYING, 3);
  // FramesUntil gives up after 3 frames, so the flight has to be confirmed before anything is
  // measured.
  ASSERT_EQ(game.gameState, STATE_PLAYING);
  const double vy = game.craftVY;
  const size_t flames = game.flameList.size();
  // The stick held up: F, the bottom thruster, beats gravity.
  kit::testing::SchedulePad(Now() + 1, 0, Stick(0, -1));
  Frames(5);
  // Vertical speed grows downwards, so a smaller value means a push up.
  EXPECT_LT(game.craftVY, vy) << "the bottom thruster fired";
  // Each physics tick adds one flame for each held thruster, and flames outlast these five frames.
  EXPECT_GT(game.flameList.size(), flames);
  // One stick event is enough: the key stays down until a later state lets it go.
  EXPECT_EQ(kit::KeyDown('F'), 1);
  kit::testing::SchedulePad(Now() + 1, 0, PadState{});
  Frames(1);
  EXPECT_EQ(kit::KeyDown('F'), 0);
}
