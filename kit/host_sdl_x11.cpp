// The window system beneath SDL, reached through the window's SDL_SysWMinfo.
// This is the one file that includes SDL_syswm.h, so Xlib's macros (None,
// Bool, Status...) reach no other. Xlib and libwayland-client are loaded
// while they are needed: the program links neither.
#include "host_sdl_x11.h"

#include <SDL_syswm.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "kit.h"

#ifdef SDL_VIDEO_DRIVER_X11
#include <poll.h>
#endif

namespace kit::detail {
namespace {

#ifdef SDL_VIDEO_DRIVER_X11
struct X11 {
  void* library;  // loaded only while the window is on an X display
  Display* display;
  ::Window window;
  int (*QueryKeymap)(Display*, char*);
  int (*Pending)(Display*);
  int (*ConnectionFd)(Display*);
  int (*GetWindowAttributes)(Display*, ::Window, XWindowAttributes*);
  XImage* (*CreateImage)(Display*, Visual*, unsigned, int, int, char*, unsigned, unsigned, int,
                         int);
  GC (*CreateGC)(Display*, Drawable, unsigned long, XGCValues*);
  int (*FreeGC)(Display*, GC);
  int (*PutImage)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned, unsigned);
  int (*Flush)(Display*);
  XImage* image;
  GC gc;
  std::vector<uint8_t> pixels;  // the image's
};

X11 x11 = {};

template <typename F>
bool Load(F* fn, const char* name) {
  *fn = reinterpret_cast<F>(SDL_LoadFunction(x11.library, name));
  return *fn != nullptr;
}

// The scancode of a key by its kernel input code, for the keys the kit
// knows; X servers number keys by that code plus 8.
SDL_Scancode FromInputCode(int input) {
  struct Row {
    int first;
    const char* keys;
  };
  static constexpr Row ROWS[] = {
      {2, "1234567890"}, {16, "QWERTYUIOP"}, {30, "ASDFGHJKL"}, {44, "ZXCVBNM"}};
  for (const Row& row : ROWS) {
    int i = input - row.first;
    if (i < 0 || i >= static_cast<int>(std::strlen(row.keys))) continue;
    char c = row.keys[i];
    if (c >= 'A' && c <= 'Z') return static_cast<SDL_Scancode>(SDL_SCANCODE_A + (c - 'A'));
    return c == '0' ? SDL_SCANCODE_0 : static_cast<SDL_Scancode>(SDL_SCANCODE_1 + (c - '1'));
  }
  static constexpr std::pair<int, SDL_Scancode> OTHERS[] = {
      {1, SDL_SCANCODE_ESCAPE},  {14, SDL_SCANCODE_BACKSPACE}, {15, SDL_SCANCODE_TAB},
      {28, SDL_SCANCODE_RETURN}, {57, SDL_SCANCODE_SPACE},     {87, SDL_SCANCODE_F11},
      {88, SDL_SCANCODE_F12},    {96, SDL_SCANCODE_KP_ENTER},  {103, SDL_SCANCODE_UP},
      {105, SDL_SCANCODE_LEFT},  {106, SDL_SCANCODE_RIGHT},    {108, SDL_SCANCODE_DOWN}};
  for (auto [code, sc] : OTHERS)
    if (code == input) return sc;
  if (input >= 59 && input <= 68) return static_cast<SDL_Scancode>(SDL_SCANCODE_F1 + (input - 59));
  return SDL_SCANCODE_UNKNOWN;
}

bool X11ImagesWork() {
  return x11.library && Load(&x11.GetWindowAttributes, "XGetWindowAttributes") &&
         Load(&x11.CreateImage, "XCreateImage") && Load(&x11.CreateGC, "XCreateGC") &&
         Load(&x11.FreeGC, "XFreeGC") && Load(&x11.PutImage, "XPutImage") &&
         Load(&x11.Flush, "XFlush");
}

void DropImage() {
  if (x11.image) {
    x11.image->data = nullptr;  // x11.pixels owns them
    x11.image->f.destroy_image(x11.image);
  }
  x11.image = nullptr;
  x11.pixels.clear();
}

}  // namespace

void FindX11(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  x11.library = SDL_LoadObject("libX11.so.6");
  if (!x11.library) return;
  x11.display = info.info.x11.display;
  x11.window = info.info.x11.window;
  Load(&x11.QueryKeymap, "XQueryKeymap");
  if (!Load(&x11.Pending, "XPending") || !Load(&x11.ConnectionFd, "XConnectionNumber"))
    x11.Pending = nullptr;
}

void ForgetX11() {
  if (x11.gc) x11.FreeGC(x11.display, x11.gc);
  DropImage();
  if (x11.library) SDL_UnloadObject(x11.library);
  x11 = {};
}

void MarkHeldOnX11(bool* held) {
  if (!x11.QueryKeymap) return;
  char bits[32];
  x11.QueryKeymap(x11.display, bits);
  for (int keycode = 8; keycode < 256; ++keycode) {
    if (!(bits[keycode / 8] & (1 << (keycode % 8)))) continue;
    SDL_Scancode sc = FromInputCode(keycode - 8);
    if (sc != SDL_SCANCODE_UNKNOWN) held[sc] = true;
  }
}

// SDL 2.26 knows no pixel format for a 30-bit screen and so gives its
// windows no surface; Xlib still takes images of any depth.
bool MakeX11Image(picture::Layout* layout, picture::Packing* packing) {
  if (!x11.image && !X11ImagesWork()) return false;
  DropImage();
  XWindowAttributes a;
  if (!x11.GetWindowAttributes(x11.display, x11.window, &a)) return false;
  x11.image = x11.CreateImage(x11.display, a.visual, a.depth, ZPixmap, 0, nullptr, a.width,
                              a.height, 32, 0);
  if (!x11.image || !picture::MakePacking(x11.image->bits_per_pixel / 8, x11.image->red_mask,
                                          x11.image->green_mask, x11.image->blue_mask, packing)) {
    DropImage();
    return false;
  }
  x11.pixels.assign(static_cast<size_t>(x11.image->bytes_per_line) * a.height, 0);
  x11.image->data = reinterpret_cast<char*>(x11.pixels.data());
  if (!x11.gc) x11.gc = x11.CreateGC(x11.display, x11.window, 0, nullptr);
  *layout = picture::LayoutFor(a.width, a.height);
  return true;
}

int X11ImageDepth() {
  return x11.image ? x11.image->depth : 0;
}

void ShowThroughX11(const uint32_t* canvas, const host::Box* changed, int count, bool whole,
                    const picture::Layout& layout, const picture::Packing& packing) {
  if (!x11.image) return;
  picture::Dest d{x11.pixels.data(), x11.image->bytes_per_line};
  if (whole) {
    picture::Compose(canvas, {0, 0, CANVAS_WIDTH, CANVAS_HEIGHT}, layout, packing, d);
    x11.PutImage(x11.display, x11.window, x11.gc, x11.image, 0, 0, 0, 0, x11.image->width,
                 x11.image->height);
  } else {
    for (int i = 0; i < count; ++i) {
      host::Box r = picture::Compose(canvas, changed[i], layout, packing, d);
      x11.PutImage(x11.display, x11.window, x11.gc, x11.image, r.x, r.y, r.x, r.y, r.w, r.h);
    }
  }
  x11.Flush(x11.display);
}

bool CanWaitOnX11() {
  return x11.Pending != nullptr;
}

bool WaitOnX11(int timeoutMs) {
  // XPending sends what is still buffered and reads what already came.
  if (x11.Pending(x11.display) > 0) return true;
  pollfd fd{x11.ConnectionFd(x11.display), POLLIN, 0};
  return poll(&fd, 1, timeoutMs) != 0;  // readable, or a signal
}
#else
void FindX11(SDL_Window*) {}
void ForgetX11() {}
void MarkHeldOnX11(bool*) {}
bool MakeX11Image(picture::Layout*, picture::Packing*) {
  return false;
}
int X11ImageDepth() {
  return 0;
}
void ShowThroughX11(const uint32_t*, const host::Box*, int, bool, const picture::Layout&,
                    const picture::Packing&) {}
bool CanWaitOnX11() {
  return false;
}
bool WaitOnX11(int) {
  return false;
}
#endif

// SDL takes a broken connection to the compositor for a request to quit;
// libwayland knows why it broke.
int WaylandError(SDL_Window* window) {
#ifdef SDL_VIDEO_DRIVER_WAYLAND
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND) return 0;
  void* library = SDL_LoadObject("libwayland-client.so.0");
  if (!library) return 0;
  auto getError =
      reinterpret_cast<int (*)(wl_display*)>(SDL_LoadFunction(library, "wl_display_get_error"));
  int error = getError ? getError(info.info.wl.display) : 0;
  SDL_UnloadObject(library);
  return error;
#else
  (void)window;
  return 0;
#endif
}

}  // namespace kit::detail
