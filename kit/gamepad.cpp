// Pads as the thrusters' keys. Each pad's last state is kept; a key is down
// while any pad holds it, and only its changes reach the keyboard, so two
// pads, or a pad's d-pad and stick together, press a key once.
#include "gamepad.h"

#include <algorithm>

#include "host.h"
#include "internal.h"

namespace kit {
namespace {

struct Pad {
  int id;
  bool present;
  bool down[pad::DIRECTIONS];
  bool deaf[pad::DIRECTIONS];  // held across a focus change, or pressed without it
};

struct Gamepads {
  Pad pads[pad::MAX_PADS] = {};
  bool pressed[pad::DIRECTIONS] = {};  // as last told to the keyboard
  bool focused = true;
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

// Tells the keyboard what changed in the keys all pads hold together.
void Settle() {
  for (int d = 0; d < pad::DIRECTIONS; ++d) {
    bool now = false;
    for (const Pad& p : gamepads.pads) now = now || (p.present && p.down[d] && !p.deaf[d]);
    if (now == gamepads.pressed[d]) continue;
    gamepads.pressed[d] = now;
    if (now)
      events::OnKeyPress(pad::PAD_KEYS[d], false);
    else
      events::OnKeyRelease(pad::PAD_KEYS[d]);
  }
}

bool Past(double axis, double sign) {
  return axis * sign > pad::STICK_THRESHOLD;
}

}  // namespace

namespace pad {

void DirectionsHeld(const PadState& s, bool held[DIRECTIONS]) {
  held[0] = s.dpadLeft || s.west || Past(s.stickX, -1);
  held[1] = s.dpadUp || s.north || Past(s.stickY, -1);
  held[2] = s.dpadRight || s.east || Past(s.stickX, 1);
  held[3] = s.dpadDown || s.south || Past(s.stickY, 1);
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
  for (int d = 0; d < pad::DIRECTIONS; ++d) {
    bool fresh = held[d] && !p->down[d];
    p->deaf[d] = held[d] && (p->deaf[d] || (fresh && !gamepads.focused));
    p->down[d] = held[d];
  }
  Settle();
}

void OnPadGone(int id) {
  if (Pad* p = Find(id)) *p = Pad{};
  Settle();
}

void OnPadFocus(bool focused) {
  gamepads.focused = focused;
  for (Pad& p : gamepads.pads)
    for (int d = 0; d < pad::DIRECTIONS; ++d) p.deaf[d] = p.deaf[d] || p.down[d];
  Settle();
}

}  // namespace events
}  // namespace kit
