// Polled keyboard: a held flag and a hit count per key code, fed by every
// hand that can hold a key: the keyboard's keys, each pad's directions and
// each touch button. A key is down while any hand holds it; each hand lets go
// of the code it pressed, whatever the layout says by then. Each query first
// takes pending events off the queue, so key state can change between two
// queries of one frame.
#include <algorithm>
#include <cassert>
#include <string>

#include "host.h"
#include "internal.h"
#include "kit.h"

namespace kit {
namespace {

// One hand holding one key. A deaf hand was holding when the keys were
// flushed or the focus changed, or pressed while the window lacked the
// focus: it holds nothing the game hears until it lets go.
struct Hold {
  detail::Hand hand;
  int id;  // the host's number for the physical key, the pad's direction, the button
  int code;
  bool deaf;
};

constexpr int MAX_HOLDS = 96;

struct Binding {
  int code;
  int way;
  std::string label;  // UTF-8
  uint32_t rgb;
};

struct Keyboard {
  Hold holds[MAX_HOLDS] = {};
  int holdCount = 0;
  bool held[KEY_COUNT] = {};  // as the game sees it
  int hits[KEY_COUNT] = {};
  // Keyboard keys down at the last focus change that no hand holds yet: the
  // press the window hears for them once it has the focus is no fresh one.
  bool downAtFocus[KEY_COUNT] = {};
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
  for (int i = 0; i < keyboard.holdCount; ++i)
    if (keyboard.holds[i].hand == hand && keyboard.holds[i].id == id) return &keyboard.holds[i];
  return nullptr;
}

// The game hears a key go down when its first hearable hand takes it.
void Settle(int code) {
  bool now = false;
  for (int i = 0; i < keyboard.holdCount; ++i)
    now = now || (keyboard.holds[i].code == code && !keyboard.holds[i].deaf);
  if (now && !keyboard.held[code] && keyboard.hits[code] < 1'000'000) ++keyboard.hits[code];
  keyboard.held[code] = now;
}

void Drop(Hold* h) {
  int code = h->code;
  *h = keyboard.holds[--keyboard.holdCount];
  Settle(code);
}

// A key reaches only the window with the focus, so its press is heard
// whatever was last said of the focus; pads and fingers reach it always.
void Take(detail::Hand hand, int id, int code, bool deaf) {
  if (keyboard.holdCount == MAX_HOLDS) return;
  bool away = !keyboard.focused && hand != detail::Hand::Keyboard;
  keyboard.holds[keyboard.holdCount++] = Hold{hand, id, code, deaf || away};
  Settle(code);
}

// Every hand holding now stays unheard until it lets go.
void Deafen() {
  for (int i = 0; i < keyboard.holdCount; ++i) keyboard.holds[i].deaf = true;
  std::fill(std::begin(keyboard.held), std::end(keyboard.held), false);
}

}  // namespace

namespace detail {

void Press(Hand hand, int id, int code, bool repeat) {
  assert(!detail::FrameLent());
  if (!keyboard.on || !ValidCode(code)) return;
  bool deaf = hand == Hand::Keyboard && keyboard.downAtFocus[code];
  if (Hold* h = Find(hand, id)) {
    // A repeat never changes what a hand holds, nor does a press of a key
    // held or deaf; one held as another code lost its release.
    if (repeat || h->deaf || h->code == code) return;
    Drop(h);
  }
  Take(hand, id, code, deaf || repeat);
}

void Release(Hand hand, int id, int code) {
  assert(!detail::FrameLent());
  Hold* h = Find(hand, id);
  if (h) code = h->code;
  if (hand == Hand::Keyboard && ValidCode(code)) keyboard.downAtFocus[code] = false;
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

void OnKeyRelease(int key, int code) {
  detail::Release(detail::Hand::Keyboard, key, code);
}

void OnTouch(int code, bool down) {
  if (down)
    detail::Press(detail::Hand::Touch, code, code, false);
  else
    detail::Release(detail::Hand::Touch, code, code);
}

void OnFocusChange(bool focused, const bool* keysDown) {
  assert(!detail::FrameLent());
  keyboard.focused = focused;
  Deafen();
  if (!keysDown) {
    // No word of which keys are still down: their releases may go elsewhere,
    // and a key held on shows itself by its repeats.
    for (int i = keyboard.holdCount - 1; i >= 0; --i)
      if (keyboard.holds[i].hand == detail::Hand::Keyboard) Drop(&keyboard.holds[i]);
    return;
  }
  for (int code = 0; code < KEY_COUNT; ++code) keyboard.downAtFocus[code] = keysDown[code];
  for (int i = keyboard.holdCount - 1; i >= 0; --i) {
    Hold& h = keyboard.holds[i];
    if (h.hand != detail::Hand::Keyboard) continue;
    if (keysDown[h.code])
      keyboard.downAtFocus[h.code] = false;
    else
      Drop(&h);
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

int KeyDown(int code) {
  host::ProcessEvents();
  return ValidCode(code) && keyboard.held[code] ? 1 : 0;
}

int KeyHit(int code) {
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

int AppTerminate() {
  host::ProcessEvents();
  bool asked = keyboard.closeRequested;
  keyboard.closeRequested = false;
  return asked ? 1 : 0;
}

}  // namespace kit
