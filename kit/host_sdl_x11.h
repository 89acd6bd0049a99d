// What the SDL host asks of the window system beneath SDL: on X11, the keys
// the server holds down, presenting through X11 images and sleeping on the
// connection; on Wayland, why the connection broke. Every call is harmless,
// and answers no or nothing, when the window is not on that system.
#pragma once

#include <SDL.h>

#include "picture.h"

namespace kit::detail {

// Looks for the window's X display; the calls below work only if found.
void FindX11(SDL_Window* window);
void ForgetX11();

// Marks in held (SDL_NUM_SCANCODES flags) the keys the X server has down:
// SDL on X11 reconciles only modifier keys when focus returns, so a letter
// held meanwhile is missing from SDL_GetKeyboardState.
void MarkHeldOnX11(bool* held);
// The same from the KeymapNotify the X server sends straight after a
// FocusIn, as SDL queued it: the keys down as the focus came, with no round
// trip to the server. False for any other event.
bool MarkHeldAtFocus(const SDL_SysWMmsg* msg, bool* held);

// Opens images the window's size and format, and the picture's layout in
// them; false when Xlib cannot, and nothing presents this way. Called again
// when the window has a new size.
bool MakeX11Image(picture::Layout* layout, picture::Packing* packing);
// Opens images of just the 800x600 picture, put unscaled in the middle of
// the window on black: for a window too large for images of its size.
bool MakeCentredX11Image(picture::Layout* layout, picture::Packing* packing);
// The depth of the screen the images are for.
int X11ImageDepth();
// Writes the changed boxes of canvas into the image and puts them on the
// window; whole puts every pixel, bars included.
void ShowThroughX11(const uint32_t* canvas, const host::Box* changed, int count, bool whole,
                    const picture::Layout& layout, const picture::Packing& packing);

// True when the X connection can be waited on.
bool CanWaitOnX11();
// Sends what Xlib still buffers and waits up to timeoutMs for the server to
// say something; true when it did (or a signal came). quiet: Xlib has nothing
// buffered either way, as when nothing used the connection since the socket
// was last found silent, so only the socket is watched.
bool WaitOnX11(int timeoutMs, bool quiet);

// True on X11 with no window manager running (none claims the screen).
bool X11Unmanaged();
// How the window manager has the window: 1 full screen, 0 not, -1 when no
// window manager says (none runs, or not on X11). A task bar or a shortcut
// may change it behind SDL's back.
int X11Fullscreen();
// Starts hearing of changes to the window's state, as SDL_SYSWMEVENTs for
// X11ChangeOf and X11KeyReleased; with WatchX11Root, also of changes to the
// screen's size and to the desktop's usable area. That one waits for the
// server's answer, so the host asks it only once the first picture is up.
void WatchX11Screen();
void WatchX11Root();
enum class X11Change { Nothing, Screen, WindowState };
X11Change X11ChangeOf(const SDL_SysWMmsg* msg);
// The key an X KeyRelease let go of, SDL_SCANCODE_UNKNOWN for any other
// event: SDL drops the release of a key it never saw go down, as one held
// since before the window had the focus.
SDL_Scancode X11KeyReleased(const SDL_SysWMmsg* msg);
// The screen's usable area as it is now: the root window's size, within the
// desktop's work area when one is set; false when not on X11.
bool X11UsableArea(SDL_Rect* area);

// The error that broke the window's Wayland connection; 0 when it is not
// broken or not on Wayland.
int WaylandError(SDL_Window* window);

}  // namespace kit::detail
