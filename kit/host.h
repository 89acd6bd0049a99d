// The seam between the kit's plain code and the machine. Exactly one host is
// linked into a program: host_sdl.cpp (with host_sdl_x11.cpp and host_sdl_pads.cpp) for the desktop
// window, host_web.cpp for a web page, host_win32.cpp for Windows, and
// host_headless.cpp for tests. Hosts call back into the kit only through the
// On* procedures, and only while the kit is in ProcessEvents or WaitEvents.
#pragma once

#include <cstdint>
#include <string>

namespace kit::host {

// Opens the width x height window titled title (UTF-8) and makes it ready to
// present. On failure returns false and sets *error to one line naming what
// failed.
bool OpenWindow(const std::string& title, int width, int height, std::string* error);
// A rectangle of canvas pixels.
struct Box {
  int x, y, w, h;
};
// Most boxes ShowFrame is given: one per 32-pixel tile of the canvas.
constexpr int MAX_BOXES = 25 * 19;
// Lends the memory the kit draws frames in: CANVAS_HEIGHT rows of *pitch
// pixels, 0xAARRGGBB (alpha ignored). It must still hold the last frame drawn
// in it; a host that loses that picture says so through events::OnExposed,
// and the next frame is drawn whole. nullptr when there is none to be had.
// The memory stays lent until ShowFrame: no event is processed in between
// (a resize would free it), which the kit asserts in debug builds.
uint32_t* BeginFrame(int* pitch);
// Shows the frame drawn since BeginFrame; only the count boxes in changed
// (at most MAX_BOXES) differ from the frame shown before.
void ShowFrame(const Box* changed, int count);
void CloseWindow();

// Milliseconds of a monotonic clock since an arbitrary origin; works before
// OpenWindow and after CloseWindow too.
int64_t NowMs();
// Takes the waiting events off the queue without blocking, reporting each
// through the On* procedures. A frame calls this dozens of times, so a host
// may ask the window system at most once a millisecond (the SDL and Win32
// hosts do): an event that comes within the millisecond of the last asking
// is reported at the next call after it. The SDL host on X11 does not ask
// again until the next WaitEvents once a wait found nothing and nothing has
// been shown since.
void ProcessEvents();
// Blocks until an event arrives or the clock reaches deadlineMs, whichever is
// first, and then processes the pending events.
void WaitEvents(int64_t deadlineMs);

}  // namespace kit::host

namespace kit::events {

// A key went down; repeat is true for the system's auto-repeat.
void OnKeyPress(int code, bool repeat);
void OnKeyRelease(int code);
// The window gained or lost activation. Keys are flushed; every key listed
// as physically down (array of KEY_COUNT flags, may be null) stays ignored
// until it is released.
void OnFocusChange(const bool* physicallyDown);
void OnCloseRequest();
// The window's contents were lost (exposed, restored) and must be shown again.
void OnExposed();
// Gamepads are reported through OnPadState, OnPadGone and OnPadFocus (gamepad.h).

}  // namespace kit::events
