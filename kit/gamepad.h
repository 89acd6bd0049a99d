// Gamepads as keys, shared by every host. A host reads each pad in the
// standard layout and reports its whole state; each way a pad is pushed is a
// hand on the keyboard's play key of that way (kit::PlayKey), so a pad plays
// exactly as the game's keys do.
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

// The ways a pad is pushed: kit::PAD_LEFT, PAD_UP, PAD_RIGHT, PAD_DOWN.
constexpr int DIRECTIONS = 4;
// The stick holds a direction past half its travel.
constexpr double STICK_THRESHOLD = 0.5;
// Pads followed at once; more are ignored.
constexpr int MAX_PADS = 8;

// Per way, whether state holds it.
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

}  // namespace kit::events
