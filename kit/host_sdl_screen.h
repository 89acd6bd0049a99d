// The SDL host's window on the screen: its size and place at the opening,
// F11 and Alt+Enter, and following the window manager and the screen as
// they change. Whatever happens, the window has the size SDL says it has, so
// the picture is laid out for the window as it really is.
#pragma once

#include <SDL.h>

#include "host_sdl_x11.h"

namespace kit::detail {

// The window's size and place: width x height centred, or as much as the
// desktop's usable area holds, centred in it.
SDL_Rect Placement(int width, int height);
// Full screen in, or out of it. A window manager makes the window full
// screen at the host's request; with none, the host fills the screen itself.
void ToggleFullscreen(SDL_Window* window);
// The screen, the desktop's usable area or the window's state changed.
void OnScreenOrStateChange(SDL_Window* window, X11Change change);
void ForgetScreen();

}  // namespace kit::detail
