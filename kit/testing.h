// Everything tests and benchmarks reach beyond kit.h, all of it provided by
// the headless host: a scripted event queue, a virtual clock that moves only
// when the program waits or a test stalls it, scripted random draws and
// pixel reads. The game never includes this header, and the shipped program
// links none of it.
#pragma once

#include <cstdint>
#include <vector>

#include "gamepad.h"

namespace kit::testing {

enum class EventKind {
  Press,
  Repeat,
  Release,
  FocusLost,
  FocusGained,
  Close,
  Expose,
  Pad,
  PadGone,
  Touch,          // a finger on the touch button of play key code
  TouchUp,        // the last finger off it
  DownElsewhere,  // the key went down while another window had the keyboard: no event
  UpUnheard       // the key went up, but the window library reports no release
};

// Forgets every event, key, timer, colour, scale and canvas pixel and starts
// the clock at clockStart (the value Millisecs reports at virtual time 0).
void Reset(int32_t clockStart = 0);
// Queues an event for virtual time atMs (milliseconds since Reset).
void Schedule(int64_t atMs, EventKind kind, int code = 0);
// Queues a key event (Press, Repeat, Release) of physical key key, which
// stands for code at that moment, as a layout switched mid-press makes it.
// Schedule's key events come from the physical key numbered as their code.
void ScheduleKey(int64_t atMs, EventKind kind, int key, int code);
// Queues an event for the n-th time from now that the kit takes events off
// the queue (every key query, the flush, the close query and each pass of a
// wait does); 1 is the very next. Reaches between two queries of one frame.
void ScheduleAtQuery(int n, EventKind kind, int code = 0);
// Queues pad id's state (EventKind::Pad) for virtual time atMs, as a host
// reports it; EventKind::PadGone with code id unplugs it.
void SchedulePad(int64_t atMs, int id, const pad::PadState& state);
// Moves the clock on by ms without processing anything: a stalled program.
void Stall(int64_t ms);
// Virtual milliseconds since Reset.
int64_t Now();
// From now until Reset, focus changes say nothing of the keys down, as a
// host that cannot know them reports them.
void SayNoKeysAtFocus();
// Frames presented since Reset, and the pixels of the last one (0xRRGGBB).
int PresentCount();
uint32_t PresentedPixel(int x, int y);
// Virtual time of the last present; -1 before the first.
int64_t LastPresentMs();
bool WindowOpen();
// Makes the next calls of Rand answer these values in turn (each is pinned
// to the range asked for); afterwards Rand draws from the generator again.
void ScriptRand(const std::vector<int>& values);
// 0xRRGGBB of a pixel of the frame drawn so far; 0 outside the canvas.
uint32_t PixelAt(int x, int y);
// Vertices of the polygon that stands for an oval of radii rx and ry.
int OvalVertexCount(double rx, double ry);

}  // namespace kit::testing
