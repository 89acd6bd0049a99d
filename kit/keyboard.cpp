// Polled keyboard: a held flag and a hit count per key code, fed by the
// host's events. Each query first takes pending events off the queue, so key
// state can change between two queries of one frame.
#include <cassert>
#include <string>

#include "host.h"
#include "internal.h"
#include "kit.h"

namespace kit {
namespace {

struct KeyState {
  bool held;      // as the game sees it
  bool physical;  // as the machine last said
  bool ignored;   // flushed while down: deaf until released
  int hits;
};

struct Keyboard {
  KeyState keys[KEY_COUNT] = {};
  bool on = false;  // from the opening of the window
  bool closeRequested = false;
};

Keyboard keyboard;

bool ValidCode(int code) {
  return code >= 0 && code < KEY_COUNT;
}

// Forgets every key; one still down stays unheard until released and pressed again.
void ForgetKeys() {
  for (KeyState& k : keyboard.keys) k = KeyState{false, k.physical, k.physical, 0};
}

}  // namespace

namespace detail {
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
  keyboard = {};
}
}  // namespace detail

namespace events {

void OnKeyPress(int code, bool repeat) {
  assert(!detail::FrameLent());
  if (!keyboard.on || !ValidCode(code) || repeat) return;
  KeyState& k = keyboard.keys[code];
  k.physical = true;
  if (k.ignored || k.held) return;
  k.held = true;
  if (k.hits < 1'000'000) ++k.hits;
}

void OnKeyRelease(int code) {
  assert(!detail::FrameLent());
  if (!ValidCode(code)) return;
  keyboard.keys[code] = KeyState{false, false, false, keyboard.keys[code].hits};
}

void OnFocusChange(const bool* physicallyDown) {
  assert(!detail::FrameLent());
  for (int code = 0; code < KEY_COUNT; ++code)
    if (physicallyDown) keyboard.keys[code].physical = physicallyDown[code];
  ForgetKeys();
}

void OnCloseRequest() {
  assert(!detail::FrameLent());
  keyboard.closeRequested = true;
}

}  // namespace events

int KeyDown(int code) {
  host::ProcessEvents();
  return ValidCode(code) && keyboard.keys[code].held ? 1 : 0;
}

int KeyHit(int code) {
  host::ProcessEvents();
  if (!ValidCode(code)) return 0;
  int hits = keyboard.keys[code].hits;
  keyboard.keys[code].hits = 0;
  return hits;
}

void FlushKeys() {
  host::ProcessEvents();
  ForgetKeys();
}

int AppTerminate() {
  host::ProcessEvents();
  bool asked = keyboard.closeRequested;
  keyboard.closeRequested = false;
  return asked ? 1 : 0;
}

}  // namespace kit
