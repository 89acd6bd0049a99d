// Pads as hands on the play keys. Each pad's last state is kept, and each
// of its ways is a hand of its own on the keyboard, which keeps a key down
// while any hand holds it; so two pads, or a pad's d-pad and stick together,
// press a key once.
#include "gamepad.h"

#include <algorithm>

#include "host.h"
#include "internal.h"
#include "kit.h"

namespace kit {
namespace {

struct Pad {
  int id;
  bool present;
  bool down[pad::DIRECTIONS];
  int code[pad::DIRECTIONS];  // the key each way took as it was pushed
};

struct Gamepads {
  Pad pads[pad::MAX_PADS] = {};
};

Gamepads gamepads;

Pad* Find(int id) {
  for (Pad& p : gamepads.pads)
    if (p.present && p.id == id) return &p;
  return nullptr;
}

Pad* FindOrAdd(int id) {
  if (Pad* p = Find(id)) return p;
  for (Pad& p : gamepads.pads) {
    if (p.present) continue;
    p = Pad{id, true, {}, {}};
    return &p;
  }
  return nullptr;
}

// The hand of a pad's way: its slot among the pads followed, and the way.
int HandOf(const Pad& p, int way) {
  return static_cast<int>(&p - gamepads.pads) * pad::DIRECTIONS + way;
}

void Push(Pad& p, int way, bool down) {
  if (down == p.down[way]) return;
  p.down[way] = down;
  if (down) {
    p.code[way] = detail::PlayKeyOfWay(way);
    detail::Press(detail::Hand::Pad, HandOf(p, way), p.code[way], false);
  } else {
    detail::Release(detail::Hand::Pad, HandOf(p, way));
  }
}

bool Past(double axis, double sign) {
  return axis * sign > pad::STICK_THRESHOLD;
}

}  // namespace

namespace pad {

void DirectionsHeld(const PadState& s, bool held[DIRECTIONS]) {
  held[PAD_LEFT] = s.dpadLeft || s.west || Past(s.stickX, -1);
  held[PAD_UP] = s.dpadUp || s.north || Past(s.stickY, -1);
  held[PAD_RIGHT] = s.dpadRight || s.east || Past(s.stickX, 1);
  held[PAD_DOWN] = s.dpadDown || s.south || Past(s.stickY, 1);
}

double AxisFrom16(int value) {
  return std::clamp(value / 32767.0, -1.0, 1.0);
}

PadState FromXInput(uint16_t buttons, int16_t thumbX, int16_t thumbY) {
  auto bit = [buttons](unsigned mask) { return (buttons & mask) != 0; };
  PadState s{};
  s.dpadUp = bit(0x0001);
  s.dpadDown = bit(0x0002);
  s.dpadLeft = bit(0x0004);
  s.dpadRight = bit(0x0008);
  s.south = bit(0x1000);  // A
  s.east = bit(0x2000);   // B
  s.west = bit(0x4000);   // X
  s.north = bit(0x8000);  // Y
  s.stickX = AxisFrom16(thumbX);
  s.stickY = -AxisFrom16(thumbY);
  return s;
}

PadState FromStandard(const int* pressed, int buttonCount, const double* axes, int axisCount) {
  auto button = [&](int i) { return i < buttonCount && pressed[i] != 0; };
  PadState s{};
  s.south = button(0);
  s.east = button(1);
  s.west = button(2);
  s.north = button(3);
  s.dpadUp = button(12);
  s.dpadDown = button(13);
  s.dpadLeft = button(14);
  s.dpadRight = button(15);
  s.stickX = axisCount > 0 ? axes[0] : 0;
  s.stickY = axisCount > 1 ? axes[1] : 0;
  return s;
}

}  // namespace pad

namespace detail {
void ResetPads() {
  gamepads = {};
}
}  // namespace detail

namespace events {

void OnPadState(int id, const pad::PadState& state) {
  Pad* p = FindOrAdd(id);
  if (!p) return;
  bool held[pad::DIRECTIONS];
  pad::DirectionsHeld(state, held);
  for (int way = 0; way < pad::DIRECTIONS; ++way) Push(*p, way, held[way]);
}

void OnPadGone(int id) {
  Pad* p = Find(id);
  if (!p) return;
  for (int way = 0; way < pad::DIRECTIONS; ++way) Push(*p, way, false);
  *p = Pad{};
}

}  // namespace events
}  // namespace kit
