// State shared between the kit's own files; never included by the game.
#pragma once

#include <cstdint>
#include <string>

#include "host.h"

namespace kit::detail {

// Draws the frame so far into pixels (CANVAS_HEIGHT rows of pitch pixels,
// 0xAARRGGBB) that hold the frame last remembered as shown, clearing and
// drawing only what either frame touched; whole redraws every pixel. Fills
// boxes (room for host::MAX_BOXES) with the rectangles changed and returns their count.
int DrawChangesInto(uint32_t* pixels, int pitch, bool whole, host::Box* boxes);
// True when the calls since the last Cls repeat those of the frame last
// remembered as shown, so its pixels would be the same.
bool SameAsShown();
void RememberShown();
// Vertices of the polygon that stands for an oval of radii rx and ry: their
// sum, at least 12, rounded down to a multiple of 4.
int OvalVertexCount(double rx, double ry);
// 0xRRGGBB of a pixel of the frame drawn so far, rasterised into the kit's
// own canvas; 0 outside it. Only tests and benchmarks read pixels back.
uint32_t CanvasPixel(int x, int y);

// Rand's integers come from the seeded generator unless a host lends another
// source (the headless host's scripted draws); nullptr gives the generator back.
using IntSource = int (*)(int lo, int hi);
void LendIntSource(IntSource source);
// The seeded generator's uniform integer from lo to hi, both inclusive.
int GeneratorInt(int lo, int hi);

// Writes "skarvel: line" to stderr if it can take it now; drops it otherwise.
void Note(const std::string& line);

// True from BeginFrame to ShowFrame, while the host's memory is lent.
bool FrameLent();
// Presents the frame drawn so far if no frame was ever shown in the window.
void ShowFirstFrame();

// The letter or digit printed at PC scan code (set 1) scan on a US keyboard,
// as its key code; -1 for any other key. Windows numbers keys this way, and
// so do Linux and the X server (less 8).
int UsKeyAt(int scan);
// A key's code, or -1: the one its layout gives it (byLayout, -1 for none),
// else, for a key whose symbol is not ASCII (a Cyrillic or Greek layout),
// the US letter or digit at its position, so the game stays playable there.
// A Latin layout's punctuation keys get none, or they would alias the letter
// some other key already gives.
int LayoutOrPositionKey(int byLayout, bool nonAscii, int usAtPosition);

// Key events are recorded from the moment Graphics opens the window.
void SwitchKeyboardOn();

// Back to the state of a fresh process; the headless host calls these
// between test scenarios.
void ResetCanvas();
void ResetKeyboard();
void ResetPads();
void ResetTimers();
void ResetRandom();
void ResetWindow();

}  // namespace kit::detail
