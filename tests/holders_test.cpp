// Many hands on one key, on the headless host: the keyboard's keys, pads and
// touch buttons each hold a key, and the game hears it down while any of
// them does; a key lets go of the code it went down as; and a hand that held
// through a flush or a focus change, or pressed without the focus, stays
// unheard until it lets go and presses again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gamepad.h"
#include "kit.h"
#include "testing.h"

using kit::pad::PadState;
using kit::testing::EventKind;

namespace {

void Open() {
  kit::testing::Reset(0);
  kit::PlayKey('D', kit::PAD_LEFT, u"D", 255, 0, 0);
  kit::PlayKey('F', kit::PAD_UP, u"F", 0, 255, 0);
  kit::PlayKey('J', kit::PAD_RIGHT, u"J", 255, 255, 0);
  kit::PlayKey('K', kit::PAD_DOWN, u"K", 0, 128, 255);
  kit::Graphics(800, 600);
}

// What the game sees of D, E, F and J now: held, and hit since last asked.
std::string Held() {
  std::string s;
  for (char key : {'D', 'E', 'F', 'J'})
    if (kit::KeyDown(key)) s += key;
  return s;
}

std::string Hit() {
  std::string s;
  for (char key : {'D', 'E', 'F', 'J'})
    if (kit::KeyHit(key)) s += key;
  return s;
}

// One thing a hand or the window does.
enum class Do { Key, Pad, Touch, FocusLost, FocusGained, Flush };

struct Step {
  Do what;
  EventKind kind;  // Key: Press, Repeat or Release; Touch: Touch or TouchUp
  int hand;        // Key: the physical key; Pad: the pad
  int code;        // Key: the code it stands for now; Touch: the button's
  PadState pad;
  const char* held;
  const char* hit;
};

const PadState NONE{}, WEST{false, false, false, false, true, false, false, false, 0, 0};
constexpr int KEY_D = 32, KEY_J = 36;  // physical keys, numbered as scan codes are

Step Key(EventKind kind, int hand, int code, const char* held, const char* hit) {
  return {Do::Key, kind, hand, code, NONE, held, hit};
}
Step Pad(int id, PadState state, const char* held, const char* hit) {
  return {Do::Pad, EventKind::Pad, id, 0, state, held, hit};
}
Step Touch(EventKind kind, int code, const char* held, const char* hit) {
  return {Do::Touch, kind, 0, code, NONE, held, hit};
}
Step Window(Do what, const char* held, const char* hit) {
  return {what, EventKind::Close, 0, 0, NONE, held, hit};
}

void Take(const Step& s, int64_t t) {
  if (s.what == Do::Key) kit::testing::ScheduleKey(t, s.kind, s.hand, s.code);
  if (s.what == Do::Pad) kit::testing::SchedulePad(t, s.hand, s.pad);
  if (s.what == Do::Touch) kit::testing::Schedule(t, s.kind, s.code);
  if (s.what == Do::FocusLost) kit::testing::Schedule(t, EventKind::FocusLost);
  if (s.what == Do::FocusGained) kit::testing::Schedule(t, EventKind::FocusGained);
  kit::testing::Stall(t - kit::testing::Now());
  kit::AppTerminate();
  if (s.what == Do::Flush) kit::FlushKeys();
}

}  // namespace

TEST(Holders, AKeyIsDownWhileAnyHandHoldsIt) {
  using E = EventKind;
  struct Case {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"a pad let go leaves the key that still holds",
       {Key(E::Press, KEY_D, 'D', "D", "D"), Key(E::Press, KEY_J, 'J', "DJ", "J"),
        Pad(0, WEST, "DJ", ""), Pad(0, NONE, "DJ", ""), Key(E::Release, KEY_D, 'D', "J", "")}},
      {"a key tapped leaves the pad that still holds",
       {Pad(0, WEST, "D", "D"), Key(E::Press, KEY_D, 'D', "D", ""),
        Key(E::Release, KEY_D, 'D', "D", ""), Pad(0, NONE, "", "")}},
      {"a finger lifted leaves the pad that still holds",
       {Touch(E::Touch, 'D', "D", "D"), Pad(1, WEST, "D", ""), Touch(E::TouchUp, 'D', "D", ""),
        Pad(1, NONE, "", "")}},
      {"a key let go leaves the finger that still holds",
       {Key(E::Press, KEY_D, 'D', "D", "D"), Touch(E::Touch, 'D', "D", ""),
        Key(E::Release, KEY_D, 'D', "D", ""), Touch(E::TouchUp, 'D', "", "")}},
      {"repeats under another layout keep the code pressed",
       {Key(E::Press, KEY_D, 'D', "D", "D"), Key(E::Repeat, KEY_D, 'E', "D", ""),
        Key(E::Repeat, KEY_D, 'E', "D", ""), Key(E::Release, KEY_D, 'E', "", "")}},
      {"a second press as another code lets the first go",
       {Key(E::Press, KEY_D, 'D', "D", "D"), Key(E::Press, KEY_D, 'E', "E", "E"),
        Key(E::Release, KEY_D, 'E', "", "")}},
      {"a pad pressed without the focus stays unheard beside a fresh key",
       {Window(Do::FocusLost, "", ""), Pad(0, WEST, "", ""), Window(Do::FocusGained, "", ""),
        Key(E::Press, KEY_D, 'D', "D", "D"), Key(E::Release, KEY_D, 'D', "", ""),
        Pad(0, NONE, "", ""), Pad(0, WEST, "D", "D")}},
      {"a finger down without the focus stays unheard",
       {Window(Do::FocusLost, "", ""), Touch(E::Touch, 'F', "", ""),
        Window(Do::FocusGained, "", ""), Touch(E::TouchUp, 'F', "", ""),
        Touch(E::Touch, 'F', "F", "F")}},
      {"the flush leaves every hand unheard until it lets go",
       {Key(E::Press, KEY_D, 'D', "D", "D"), Pad(0, WEST, "D", ""), Window(Do::Flush, "", ""),
        Pad(0, NONE, "", ""), Pad(0, WEST, "D", "D"), Key(E::Release, KEY_D, 'D', "D", "")}},
      {"a key held through a focus change stays unheard beside a pad",
       {Key(E::Press, KEY_D, 'D', "D", "D"), Window(Do::FocusLost, "", ""),
        Window(Do::FocusGained, "", ""), Key(E::Press, KEY_D, 'D', "", ""), Pad(0, WEST, "D", "D"),
        Pad(0, NONE, "", ""), Key(E::Release, KEY_D, 'D', "", ""),
        Key(E::Press, KEY_D, 'D', "D", "D")}},
  };
  for (const Case& c : cases) {
    Open();
    int64_t t = 0;
    for (const Step& s : c.steps) {
      Take(s, ++t);
      EXPECT_EQ(Held(), s.held) << c.name << ", step " << t;
      EXPECT_EQ(Hit(), s.hit) << c.name << ", step " << t;
    }
  }
}

// A key held while the focus changes is deaf while its repeats come, and
// counts again at its next press that is no repeat, even when its release
// was never reported: a window library drops the release of a key it never
// saw go down. So for a host that lists the keys down at the change and for
// one that cannot (a page).
TEST(Holders, AKeyHeldAtAFocusChangeIsDeafWhileItRepeatsAndCountsWhenPressedAnew) {
  using E = EventKind;
  struct Case {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"held elsewhere, let go unreported, then tapped",
       {Window(Do::FocusLost, "", ""), Key(E::DownElsewhere, KEY_D, 'D', "", ""),
        Window(Do::FocusGained, "", ""), Key(E::UpUnheard, KEY_D, 'D', "", ""),
        Key(E::Press, KEY_D, 'D', "D", "D"), Key(E::Release, KEY_D, 'D', "", "")}},
      {"held elsewhere across two changes, let go unreported, then tapped twice",
       {Window(Do::FocusLost, "", ""), Key(E::DownElsewhere, KEY_D, 'D', "", ""),
        Window(Do::FocusGained, "", ""), Window(Do::FocusLost, "", ""),
        Window(Do::FocusGained, "", ""), Key(E::UpUnheard, KEY_D, 'D', "", ""),
        Key(E::Press, KEY_D, 'D', "D", "D"), Key(E::Release, KEY_D, 'D', "", ""),
        Key(E::Press, KEY_D, 'D', "D", "D")}},
      {"held elsewhere and on: its repeats stay unheard, beside a key tapped",
       {Window(Do::FocusLost, "", ""), Key(E::DownElsewhere, KEY_D, 'D', "", ""),
        Window(Do::FocusGained, "", ""), Key(E::Repeat, KEY_D, 'D', "", ""),
        Key(E::Press, KEY_J, 'J', "J", "J"), Key(E::Repeat, KEY_D, 'D', "J", ""),
        Key(E::Release, KEY_J, 'J', "", ""), Key(E::Repeat, KEY_D, 'E', "", ""),
        Key(E::Release, KEY_D, 'E', "", ""), Key(E::Press, KEY_D, 'D', "D", "D")}},
      {"held in the window through the change: its repeats stay unheard",
       {Key(E::Press, KEY_D, 'D', "D", "D"), Window(Do::FocusLost, "", ""),
        Window(Do::FocusGained, "", ""), Key(E::Repeat, KEY_D, 'D', "", ""),
        Key(E::Repeat, KEY_D, 'D', "", ""), Key(E::Release, KEY_D, 'D', "", ""),
        Key(E::Press, KEY_D, 'D', "D", "D")}},
      {"let go while away, its release gone elsewhere, then pressed",
       {Key(E::Press, KEY_D, 'D', "D", "D"), Window(Do::FocusLost, "", ""),
        Key(E::UpUnheard, KEY_D, 'D', "", ""), Window(Do::FocusGained, "", ""),
        Key(E::Press, KEY_D, 'D', "D", "D")}},
      {"held through the flush and a change, let go and held elsewhere, then tapped",
       {Key(E::Press, KEY_D, 'D', "D", "D"), Window(Do::Flush, "", ""),
        Key(E::Repeat, KEY_D, 'D', "", ""), Window(Do::FocusLost, "", ""),
        Key(E::UpUnheard, KEY_D, 'D', "", ""), Key(E::DownElsewhere, KEY_D, 'D', "", ""),
        Window(Do::FocusGained, "", ""), Key(E::Repeat, KEY_D, 'D', "", ""),
        Key(E::Release, KEY_D, 'D', "", ""), Key(E::Press, KEY_D, 'D', "D", "D")}},
  };
  for (bool listed : {true, false})
    for (const Case& c : cases) {
      Open();
      if (!listed) kit::testing::SayNoKeysAtFocus();
      int64_t t = 0;
      for (const Step& s : c.steps) {
        Take(s, ++t);
        const char* host = listed ? ", keys listed" : ", keys not known";
        EXPECT_EQ(Held(), s.held) << c.name << host << ", step " << t;
        EXPECT_EQ(Hit(), s.hit) << c.name << host << ", step " << t;
      }
    }
}

// Every hand is heard however many hold at once: a keyboard that reports
// every key, fingers and a crowd of pads, far past what one table would hold.
TEST(Holders, NoHandIsLostHoweverManyHoldAtOnce) {
  Open();
  constexpr int KEYS = 150, PADS = kit::pad::MAX_PADS;
  auto code = [](int i) { return 100 + i; };  // codes no pad or finger holds
  int64_t t = 1;
  for (int p = 0; p < PADS; ++p) kit::testing::SchedulePad(t++, p, WEST);
  kit::testing::Schedule(t++, EventKind::Touch, 'F');
  for (int i = 0; i < KEYS; ++i)
    kit::testing::ScheduleKey(t++, EventKind::Press, 1000 + i, code(i));
  kit::testing::Stall(t);
  int down = 0, hit = 0;
  for (int i = 0; i < KEYS; ++i) {
    down += kit::KeyDown(code(i));
    hit += kit::KeyHit(code(i));
  }
  EXPECT_EQ(down, KEYS);
  EXPECT_EQ(hit, KEYS);
  EXPECT_EQ(Held(), "DF");
  EXPECT_EQ(Hit(), "DF");
  // Each lets go of its own: the last pad's letting go releases D.
  for (int i = 0; i < KEYS; ++i) kit::testing::ScheduleKey(t++, EventKind::Release, 1000 + i, 0);
  for (int p = 0; p < PADS - 1; ++p) kit::testing::SchedulePad(t++, p, NONE);
  kit::testing::Stall(t - kit::testing::Now());
  down = 0;
  for (int i = 0; i < KEYS; ++i) down += kit::KeyDown(code(i));
  EXPECT_EQ(down, 0);
  EXPECT_EQ(Held(), "DF");
  kit::testing::SchedulePad(t++, PADS - 1, NONE);
  kit::testing::Schedule(t++, EventKind::TouchUp, 'F');
  kit::testing::Stall(t - kit::testing::Now());
  EXPECT_EQ(Held(), "");
  EXPECT_EQ(Hit(), "");
}
