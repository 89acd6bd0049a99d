// The seam between the kit's plain code and the machine. Exactly one host is
// linked into a program: host_sdl.cpp (with host_sdl_x11.cpp,
// host_sdl_pads.cpp, host_sdl_screen.cpp and host_sdl_start.cpp) for the
// desktop window, host_web.cpp for a web page,
// host_win32.cpp for Windows, and host_headless.cpp for tests. docs/hosts.md
// is the guide to writing one. Hosts call back into the kit only through the
// On* procedures (here and in gamepad.h), on the kit's own thread, and only
// while the kit is in OpenWindow, ProcessEvents or WaitEvents; never between
// BeginFrame and ShowFrame. Key presses told during OpenWindow are dropped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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
// How the host's frame memory holds a pixel: false for 0xAARRGGBB (the
// desktop's surfaces and bitmaps), true for the bytes R, G, B, A (the
// browser's ImageData). The kit packs its colours so, and no host converts.
extern const bool FRAME_IN_RGBA;
// Lends the memory the kit draws frames in: CANVAS_HEIGHT rows of *pitch
// pixels, opaque, in the order FRAME_IN_RGBA says. It must still hold the last frame drawn
// in it; a host that loses that picture says so through events::OnExposed,
// and the next frame is drawn whole. nullptr when there is none to be had.
// The memory stays lent until ShowFrame: no event is processed in between
// (a resize would free it), which the kit asserts in debug builds.
uint32_t* BeginFrame(int* pitch);
// Shows the frame drawn since BeginFrame; only the count boxes in changed
// (at most MAX_BOXES) differ from the frame shown before.
void ShowFrame(const Box* changed, int count);
void CloseWindow();

// The window's icon for task bars and window switchers, WINDOW_ICON_SIZE
// square, 0xAARRGGBB row by row. A program links its pixels in (made from
// its SVG at build time, tools/icon_source.cpp) or not: weak, so a host
// tests the size's address and shows the system's default without them.
// The Windows exe links its icon as a resource instead.
extern const int WINDOW_ICON_SIZE __attribute__((weak));
extern const uint32_t WINDOW_ICON[] __attribute__((weak));

// Milliseconds of a monotonic clock since an arbitrary origin; works before
// OpenWindow and after CloseWindow too.
int64_t NowMs();
// Takes the waiting events off the queue without blocking, reporting each
// through the On* procedures. A frame calls this dozens of times, so a host
// asks the window system at most once a millisecond (detail::TimeToAsk): an
// event that comes within the millisecond of the last asking is reported at
// the next call after it. A host may ask less often when nothing can have
// come since (the browser delivers events only while the game sleeps).
void ProcessEvents();
// Blocks until an event arrives or the clock reaches deadlineMs, whichever is
// first, for at least 1 ms even past the deadline (detail::WaitFor), and then
// processes the pending events.
void WaitEvents(int64_t deadlineMs);

}  // namespace kit::host

namespace kit::events {

// Physical key key (the host's own number for it, a scan code say) went
// down standing for code; repeat is true for the system's auto-repeat, also
// that of a key the window never saw go down (held since before the focus
// came), which some window libraries report as a fresh press. Until it goes
// up it holds the code it first went down as.
void OnKeyPress(int key, int code, bool repeat);
// Physical key key went up. It lets go of the code it went down as; code,
// what it stands for now, is the host's to give and the kit's to ignore.
void OnKeyRelease(int key, int code);
// A finger went down on (or the last left) the touch button of play key code.
void OnTouch(int code, bool down);
// The window gained (focused) or lost the keyboard focus: one call for keys,
// pads and touch buttons. Whatever is held stays unheard until let go and
// pressed again, and so does whatever is pressed while the window lacks the
// focus. A keyboard key held across the change is deaf while its repeats come
// and counts at its next press that is no repeat, whether or not its release
// was reported. keysDown lists (KEY_COUNT flags) the keyboard's keys
// physically down now, pads and fingers never, so that keys let go meanwhile
// are forgotten; null when the host cannot know, and then all are.
void OnFocusChange(bool focused, const bool* keysDown);
void OnCloseRequest();
// The program's arguments are now args (without its name), as a page's
// controls restate them; ArgumentsChanged hands them to the program.
void OnArguments(const std::vector<std::string>& args);
// The window's contents were lost (exposed, restored) and must be shown again.
void OnExposed();
// Gamepads are reported through OnPadState and OnPadGone (gamepad.h).

}  // namespace kit::events
