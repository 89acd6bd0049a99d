// State shared between the kit's own files; never included by the game.
#pragma once

#include <cstdint>

namespace kit::detail {

// The canvas: CANVAS_WIDTH x CANVAS_HEIGHT pixels, 0xAARRGGBB, 64-byte aligned.
uint32_t* Canvas();
// Vertices of the polygon that stands for an oval of radii rx and ry: their
// sum, at least 12, rounded down to a multiple of 4.
int OvalVertexCount(double rx, double ry);

// True once Graphics has opened the window and switched the keyboard on.
bool KeyboardOn();
void SwitchKeyboardOn();

// Back to the state of a fresh process; the headless host calls these
// between test scenarios.
void ResetCanvas();
void ResetKeyboard();
void ResetTimers();
void ResetRandom();
void ResetWindow();

}  // namespace kit::detail
