// State shared between the kit's own files; never included by the game.
#pragma once

#include <cstdint>
#include <string>

#include "host.h"

// What the idle game runs every tick, from its drawing calls to the wait, is
// marked [[gnu::hot]]: the linker puts it together, beside the game's own
// loop, so a tick after a sleep runs through a few pages of code, not a dozen.
namespace kit::detail {

// Draws the frame so far into pixels (CANVAS_HEIGHT rows of pitch pixels, in
// the byte order host::FRAME_IN_RGBA says) that hold the frame last
// remembered as shown, clearing and drawing only what either frame touched;
// whole redraws every pixel. Fills boxes (room for host::MAX_BOXES) with the
// rectangles changed and returns their count.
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

std::string Utf8Of(const std::u16string& text);

// The pace every host's event loop keeps. ProcessEvents asks the window
// system for news at most once a millisecond: true when nowMs is another
// millisecond than *lastAskMs, which then becomes nowMs.
bool TimeToAsk(int64_t nowMs, int64_t* lastAskMs);
// How long WaitEvents blocks: to the deadline, and at least 1 ms, so a caller
// looping on a deadline just passed still yields; at most INT_MAX.
int64_t WaitFor(int64_t deadlineMs, int64_t nowMs);

// The one way a host ends the process: when its display is gone for good
// (the X server or the compositor died), mid-call. Notes line and ends with
// status 1 at once, running no exit handler.
[[noreturn]] void EndForLostDisplay(const std::string& line);

// Writes "skarvel: line" to stderr if it can take it now; drops it otherwise.
void Note(const std::string& line);

// True from BeginFrame to ShowFrame, while the host's memory is lent.
bool FrameLent();
// Presents the frame drawn so far, as Flip does: the timer's wait begins so.
void ShowDrawnFrame();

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

// What holds a key: a key of the keyboard (id: the host's number for the
// physical key), a pad's direction (id: from PadHolder) or a touch button
// (id: its key code).
enum class Hand { Keyboard, Pad, Touch };
// A hand takes code. A repeat, or a press by a hand already holding, keeps
// the code it first pressed.
void Press(Hand hand, int id, int code, bool repeat);
// A hand lets go of what it holds.
void Release(Hand hand, int id);

// The keys the game plays with, in the order it named them (PlayKey).
struct PlayKeyInfo {
  int code;
  int way;
  std::string label;  // UTF-8
  uint32_t rgb;       // 0xRRGGBB
};
int PlayKeyCount();
PlayKeyInfo PlayKeyAt(int i);
// Grows whenever PlayKey names or renames a key: a host showing the keys
// (touch buttons) shows them again when it has moved on.
int PlayKeyChanges();
// The code of the play key a pad's way holds; -1 for none.
int PlayKeyOfWay(int way);
// Whether the game took code from the system (ClaimKey, PlayKey).
bool Claimed(int code);

// Back to the state of a fresh process; the headless host calls these
// between test scenarios.
void ResetCanvas();
void ResetKeyboard();
void ResetPads();
void ResetTimers();
void ResetRandom();
void ResetWindow();

}  // namespace kit::detail
