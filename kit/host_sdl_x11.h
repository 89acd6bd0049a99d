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

// Opens images the window's size and format, and the picture's layout in
// them; false when Xlib cannot, and nothing presents this way. Called again
// when the window has a new size.
bool MakeX11Image(picture::Layout* layout, picture::Packing* packing);
// The depth of the screen the images are for.
int X11ImageDepth();
// Writes the changed boxes of canvas into the image and puts them on the
// window; whole puts every pixel, bars included.
void ShowThroughX11(const uint32_t* canvas, const host::Box* changed, int count, bool whole,
                    const picture::Layout& layout, const picture::Packing& packing);

// True when the X connection can be waited on.
bool CanWaitOnX11();
// Sends what Xlib still buffers and waits up to timeoutMs for the server to
// say something; true when it did (or a signal came).
bool WaitOnX11(int timeoutMs);

// The error that broke the window's Wayland connection; 0 when it is not
// broken or not on Wayland.
int WaylandError(SDL_Window* window);

}  // namespace kit::detail
