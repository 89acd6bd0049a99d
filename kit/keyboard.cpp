// Polled keyboard: a held flag and a hit count per key code, fed by every
// hand that can hold a key: the keyboard's keys, each pad's directions and
// each touch button. A key is down while any hand holds it; each hand lets go
// of the code it pressed, whatever the layout says by then. Each query first
// takes pending events off the queue, so key state can change between two
// queries of one frame.
#include <algorithm>
#include <cassert>
#include <string>
#include <vector>

#include "host.h"
#include "internal.h"
#include "kit.h"

namespace kit {
namespace {

// One hand holding one key. A deaf hand was holding when the keys were
// flushed or the focus changed, or pressed while the window lacked the
// focus, or is a key first heard by its repeat: it holds nothing the game
// hears until it lets go.
struct Hold {
  detail::Hand hand;
  int id;  // the host's number for the physical key, the pad's direction, the button
  int code;
  bool deaf;
};

struct Binding {
  int code;
  int way;
  std::string label;  // UTF-8
  uint32_t rgb;
};

struct Keyboard {
  // One a hand that holds a key: as many as there are hands.
  std::vector<Hold> holds;
  bool held[KEY_COUNT] = {};  // as the game sees it
  int hits[KEY_COUNT] = {};
  bool claimed[KEY_COUNT] = {};
  Binding play[KEY_COUNT] = {};
  int playCount = 0;
  int playChanges = 0;  // how often a play key was named or renamed
  bool focused = true;
  bool on = false;  // from the opening of the window
  bool closeRequested = false;
};

Keyboard keyboard;

bool ValidCode(int code) {
  return code >= 0 && code < KEY_COUNT;
}

Hold* Find(detail::Hand hand, int id) {
  for (Hold& h : keyboard.holds)
    if (h.hand == hand && h.id == id) return &h;
  return nullptr;
}

// The game hears a key go down when its first hearable hand takes it.
void HearHolders(int code) {
  bool now = false;
  for (const Hold& h : keyboard.holds) now = now || (h.code == code && !h.deaf);
  if (now && !keyboard.held[code] && keyboard.hits[code] < 1'000'000) ++keyboard.hits[code];
  keyboard.held[code] = now;
}

void Drop(Hold* h) {
  int code = h->code;
  *h = keyboard.holds.back();
  keyboard.holds.pop_back();
  HearHolders(code);
}

// A key reaches only the window with the focus, so its press is heard
// whatever was last said of the focus; pads and fingers reach it always.
void Take(detail::Hand hand, int id, int code, bool deaf) {
  bool away = !keyboard.focused && hand != detail::Hand::Keyboard;
  keyboard.holds.push_back(Hold{hand, id, code, deaf || away});
  HearHolders(code);
}

// Every hand holding now stays unheard until it lets go.
void Deafen() {
  for (Hold& h : keyboard.holds) h.deaf = true;
  std::fill(std::begin(keyboard.held), std::end(keyboard.held), false);
}

}  // namespace

namespace detail {

void Press(Hand hand, int id, int code, bool repeat) {
  assert(!detail::FrameLent());
  if (!keyboard.on || !ValidCode(code)) return;
  if (Hold* h = Find(hand, id)) {
    // A repeat never changes what a hand holds, nor does a press of a key
    // held or deaf (a library may report its own repeat so); one held as
    // another code lost its release.
    if (repeat || h->deaf || h->code == code) return;
    Drop(h);
  }
  // A repeat of a key no hand holds was held since before the focus came:
  // deaf while it repeats. A press that is no repeat is a fresh one, though
  // the letting go before it went unreported.
  Take(hand, id, code, repeat);
}

void Release(Hand hand, int id) {
  assert(!detail::FrameLent());
  Hold* h = Find(hand, id);
  if (h) Drop(h);
}

int UsKeyAt(int scan) {
  struct Row {
    int first;
    const char* keys;
  };
  static constexpr Row ROWS[] = {
      {0x02, "1234567890"}, {0x10, "QWERTYUIOP"}, {0x1E, "ASDFGHJKL"}, {0x2C, "ZXCVBNM"}};
  for (const Row& row : ROWS) {
    int i = scan - row.first;
    if (i >= 0 && i < static_cast<int>(std::char_traits<char>::length(row.keys)))
      return row.keys[i];
  }
  return -1;
}

int LayoutOrPositionKey(int byLayout, bool nonAscii, int usAtPosition) {
  int code = byLayout >= 0 ? byLayout : nonAscii ? usAtPosition : -1;
  return ValidCode(code) ? code : -1;
}

void SwitchKeyboardOn() {
  keyboard.on = true;
}
void ResetKeyboard() {
  keyboard = Keyboard();
}

int PlayKeyCount() {
  return keyboard.playCount;
}

int PlayKeyChanges() {
  return keyboard.playChanges;
}

PlayKeyInfo PlayKeyAt(int i) {
  const Binding& k = keyboard.play[i];
  return PlayKeyInfo{k.code, k.way, k.label, k.rgb};
}

int PlayKeyOfWay(int way) {
  for (int i = 0; i < keyboard.playCount; ++i)
    if (keyboard.play[i].way == way) return keyboard.play[i].code;
  return -1;
}

bool Claimed(int code) {
  return ValidCode(code) && keyboard.claimed[code];
}

}  // namespace detail

namespace events {

void OnKeyPress(int key, int code, bool repeat) {
  detail::Press(detail::Hand::Keyboard, key, code, repeat);
}

// A key lets go of the code it pressed, whatever it stands for now.
void OnKeyRelease(int key, int) {
  detail::Release(detail::Hand::Keyboard, key);
}

void OnTouch(int code, bool down) {
  if (down)
    detail::Press(detail::Hand::Touch, code, code, false);
  else
    detail::Release(detail::Hand::Touch, code);
}

void OnFocusChange(bool focused, const bool* keysDown) {
  assert(!detail::FrameLent());
  keyboard.focused = focused;
  Deafen();
  // A key let go meanwhile is forgotten; with no word of which keys are
  // still down, every key is, and one held on shows itself by its repeats.
  for (int i = static_cast<int>(keyboard.holds.size()) - 1; i >= 0; --i) {
    Hold& h = keyboard.holds[i];
    if (h.hand == detail::Hand::Keyboard && !(keysDown && keysDown[h.code])) Drop(&h);
  }
}

void OnCloseRequest() {
  assert(!detail::FrameLent());
  keyboard.closeRequested = true;
}

}  // namespace events

void PlayKey(int code, int way, const std::u16string& label, int r, int g, int b) {
  if (!ValidCode(code)) return;
  auto channel = [](int c) { return static_cast<uint32_t>(std::clamp(c, 0, 255)); };
  Binding named{code, way, detail::Utf8Of(label), channel(r) << 16 | channel(g) << 8 | channel(b)};
  Binding* end = keyboard.play + keyboard.playCount;
  Binding* k = std::find_if(keyboard.play, end, [&](const Binding& p) { return p.code == code; });
  if (k == end && keyboard.playCount == KEY_COUNT) return;
  if (k == end) ++keyboard.playCount;
  // Named again: its place, and so its button's, is kept.
  *k = named;
  ++keyboard.playChanges;
  ClaimKey(code);
}

void ClaimKey(int code) {
  if (ValidCode(code)) keyboard.claimed[code] = true;
}

[[gnu::hot]] int KeyDown(int code) {
  host::ProcessEvents();
  return ValidCode(code) && keyboard.held[code] ? 1 : 0;
}

[[gnu::hot]] int KeyHit(int code) {
  host::ProcessEvents();
  if (!ValidCode(code)) return 0;
  int hits = keyboard.hits[code];
  keyboard.hits[code] = 0;
  return hits;
}

void FlushKeys() {
  host::ProcessEvents();
  Deafen();
  std::fill(std::begin(keyboard.hits), std::end(keyboard.hits), 0);
}

[[gnu::hot]] int AppTerminate() {
  host::ProcessEvents();
  bool asked = keyboard.closeRequested;
  keyboard.closeRequested = false;
  return asked ? 1 : 0;
}

}  // namespace kit
