// The SDL host's window on the screen. A window manager sizes and places the
// window, full screen included; the host asks, and follows what it does.
// With none, SDL's full screen would only pretend: it takes the window for
// the screen's size while the X server leaves it as it was, and the picture
// would be laid out for a window that is not there. So the host fills the
// screen itself then, by moving and sizing the window as for any other size.
#include "host_sdl_screen.h"

#include <algorithm>
#include <string>

#include "internal.h"
#include "kit.h"
#include "picture.h"

namespace kit::detail {
namespace {

struct SdlScreen {
  bool fullscreen;    // as the window manager last had it
  bool refit;         // to be fitted to the screen once it is not full screen
  bool filled;        // the screen filled by the host, with no window manager
  SDL_Rect windowed;  // where the window was before it filled the screen
};

SdlScreen screen = {};

// The window's place in the usable area: width x height centred where they
// fit, otherwise as much as fits.
SDL_Rect FitIn(const SDL_Rect& usable, int width, int height) {
  SDL_Rect place{0, 0, std::min(width, usable.w), std::min(height, usable.h)};
  place.x = usable.x + (usable.w - place.w) / 2;
  place.y = usable.y + (usable.h - place.h) / 2;
  return place;
}

// Full screen as the window manager has it, as the host made it, or as SDL
// believes elsewhere (Wayland).
bool IsFullscreen(SDL_Window* window) {
  if (screen.filled) return true;
  int full = X11Fullscreen();
  if (full >= 0) return full == 1;
  return (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
}

// As at start-up, on the screen as it is now: 800x600 where it fits,
// otherwise as large as fits, and on screen either way. A window that
// already is so stays where the player put it.
void Refit(SDL_Window* window) {
  SDL_Rect usable{};
  if (!X11UsableArea(&usable) && SDL_GetDisplayUsableBounds(0, &usable) != 0) return;
  // The window manager's frame is on screen too.
  int top = 0, left = 0, bottom = 0, right = 0;
  SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right);
  usable = {usable.x + left, usable.y + top, usable.w - left - right, usable.h - top - bottom};
  if (usable.w <= 0 || usable.h <= 0) return;
  SDL_Rect place = FitIn(usable, CANVAS_WIDTH, CANVAS_HEIGHT);
  SDL_Rect now{};
  SDL_GetWindowPosition(window, &now.x, &now.y);
  SDL_GetWindowSize(window, &now.w, &now.h);
  SDL_Rect inside{};
  bool onScreen = SDL_IntersectRect(&now, &usable, &inside) && SDL_RectEquals(&inside, &now);
  if (now.w == place.w && now.h == place.h && onScreen) return;
  if (now.w != place.w || now.h != place.h) SDL_SetWindowSize(window, place.w, place.h);
  // SDL 2.26 passes the place on as it is, which a window manager takes for its frame's.
  SDL_SetWindowPosition(window, place.x - left, place.y - top);
}

// With no window manager, the window covers the screen it is on: SDL's
// display, cut to the X screen as it is now, which SDL may not yet know.
void Fill(SDL_Window* window) {
  SDL_Rect display{}, root{}, bounds{};
  if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window)), &display) != 0) return;
  if (!X11UsableArea(&root) || !SDL_IntersectRect(&display, &root, &bounds)) bounds = display;
  if (!screen.filled) {
    SDL_GetWindowPosition(window, &screen.windowed.x, &screen.windowed.y);
    SDL_GetWindowSize(window, &screen.windowed.w, &screen.windowed.h);
  }
  screen.filled = true;
  SDL_SetWindowSize(window, bounds.w, bounds.h);
  SDL_SetWindowPosition(window, bounds.x, bounds.y);
}

// Back where it was, and fitted to the screen if that changed meanwhile.
void Unfill(SDL_Window* window) {
  screen.filled = false;
  SDL_SetWindowSize(window, screen.windowed.w, screen.windowed.h);
  SDL_SetWindowPosition(window, screen.windowed.x, screen.windowed.y);
  Refit(window);
}

}  // namespace

SDL_Rect Placement(int width, int height) {
  SDL_Rect usable{};
  SDL_Rect place{SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0) return place;
  if (usable.w >= width && usable.h >= height) return place;
  place = FitIn(usable, width, height);
  picture::Layout l = picture::LayoutFor(place.w, place.h);
  Note("the screen's usable area is " + std::to_string(usable.w) + "x" + std::to_string(usable.h) +
       ", smaller than the " + std::to_string(width) + "x" + std::to_string(height) +
       " window; the picture is shown scaled down to " + std::to_string(l.w) + "x" +
       std::to_string(l.h));
  return place;
}

// From the window's real state: a task bar or the window manager may have
// taken it out of full screen without a word to SDL, which ignores a request
// for the state it believes the window is in.
void ToggleFullscreen(SDL_Window* window) {
  if (screen.filled) return Unfill(window);
  if (X11Unmanaged()) return Fill(window);
  bool full = IsFullscreen(window);
  bool believed = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
  if (believed != full) SDL_SetWindowFullscreen(window, full ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

// A full-screen window is the window manager's to fit, or fills the new
// screen; once it is a window again, it is fitted to the screen as it then is.
void OnScreenOrStateChange(SDL_Window* window, X11Change change) {
  if (screen.filled) {
    if (change == X11Change::Screen) Fill(window);
    return;
  }
  bool was = screen.fullscreen;
  screen.fullscreen = IsFullscreen(window);
  if (change == X11Change::Screen || (was && !screen.fullscreen)) screen.refit = true;
  if (!screen.refit || screen.fullscreen) return;
  screen.refit = false;
  Refit(window);
}

void ForgetScreen() {
  screen = {};
}

}  // namespace kit::detail
