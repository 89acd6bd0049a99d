// Gamepads as keys, shared by every host. A host reads each pad in the
// standard layout and reports its whole state; the kit turns the keys the
// pads hold, taken together, into presses and releases on the keyboard's own
// path, so a pad plays exactly as D, F, J and K do.
#pragma once

#include <cstdint>

namespace kit::pad {

// One pad in the standard layout: the d-pad, the four face buttons by where
// they sit (south is A on an Xbox pad, east B, west X, north Y), and the left
// stick from -1 to 1, right and down positive.
struct PadState {
  bool dpadLeft, dpadUp, dpadRight, dpadDown;
  bool west, north, east, south;
  double stickX, stickY;
};

// The keys a pad drives, by the way each pushes the craft at the start of a
// flight: left, up, right, down.
constexpr int DIRECTIONS = 4;
constexpr int PAD_KEYS[DIRECTIONS] = {'D', 'F', 'J', 'K'};
// The stick holds a direction past half its travel.
constexpr double STICK_THRESHOLD = 0.5;
// Pads followed at once; more are ignored.
constexpr int MAX_PADS = 8;

// Per direction of PAD_KEYS, whether state holds it.
void DirectionsHeld(const PadState& state, bool held[DIRECTIONS]);

// A stick axis from a signed 16-bit reading, as SDL and XInput give it.
double AxisFrom16(int value);
// XInput's reading: its button bits (XINPUT_GAMEPAD_*) and the left thumb
// stick, whose y is positive upwards.
PadState FromXInput(uint16_t buttons, int16_t thumbX, int16_t thumbY);
// The Gamepad API's standard mapping: whether each button is pressed, by its
// index there, and the axes (0 and 1 are the left stick).
PadState FromStandard(const int* pressed, int buttonCount, const double* axes, int axisCount);

}  // namespace kit::pad

namespace kit::events {

// Pad id (any number the host keeps for it while it is connected) is now in
// state. Hosts may report unchanged states; only changes count.
void OnPadState(int id, const pad::PadState& state);
// Pad id was unplugged: what it held is let go.
void OnPadGone(int id);
// The window gained (true) or lost the keyboard focus. As with keys, what a
// pad holds across the change stays off until let go and pressed again, and
// presses made while the window lacks the focus do not count.
void OnPadFocus(bool focused);

}  // namespace kit::events
