// The window system beneath SDL, reached through the window's SDL_SysWMinfo.
// This is the one file that includes SDL_syswm.h, so Xlib's macros (None,
// Bool, Status...) reach no other. Xlib and libwayland-client are loaded
// while they are needed: the program links neither.
#include "host_sdl_x11.h"

#include <SDL_syswm.h>

#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "internal.h"
#include "kit.h"

#ifdef SDL_VIDEO_DRIVER_X11
#include <X11/Xatom.h>
#include <sys/epoll.h>
#include <unistd.h>
#endif

namespace kit::detail {
namespace {

#ifdef SDL_VIDEO_DRIVER_X11
// Works with the X server directly, through SDL's own connection and Xlib functions loaded at run
// time: window manager state, the screen's usable area, held keys, pictures sent as XImages, and
// sleeping until the server speaks. FindX11 fills the single x11 struct, and the other functions
// read null pointers in it as "not available", so callers can fall back on SDL. An image must be
// made before ShowThroughX11 can draw, and ForgetX11 releases and resets everything. Builds
// without X11 get stubs that give the same "not available" answers; WaylandError stands apart and
// uses none of this state.
struct X11 {
  void* library;  // loaded only while the window is on an X display
  Display* display;
  // -1 stands for none, since 0 is a valid descriptor; this initializer also restores it when x11
  // = {} resets the struct.
  int epoll = -1;  // watching the connection; with Pending, all the idle wait reads
  int (*Pending)(Display*);
  ::Window window;
  int (*QueryKeymap)(Display*, char*);
  int (*ConnectionFd)(Display*);
  int (*GetWindowAttributes)(Display*, ::Window, XWindowAttributes*);
  XImage* (*CreateImage)(Display*, Visual*, unsigned, int, int, char*, unsigned, unsigned, int,
                         int);
  GC (*CreateGC)(Display*, Drawable, unsigned long, XGCValues*);
  int (*FreeGC)(Display*, GC);
  int (*PutImage)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned, unsigned);
  int (*Flush)(Display*);
  int (*FillRectangle)(Display*, Drawable, GC, int, int, unsigned, unsigned);
  int (*GetWindowProperty)(Display*, ::Window, Atom, long, long, Bool, Atom, Atom*, int*,
                           unsigned long*, unsigned long*, unsigned char**);
  // Doubles as the flag for the whole property group: FindX11 nulls it when one of those functions
  // is missing, so testing it vouches for RootOf, Free and the atoms too.
  Atom (*InternAtom)(Display*, const char*, Bool);
  int (*Free)(void*);
  int (*SelectInput)(Display*, ::Window, long);
  ::Window (*RootOf)(Display*);
  Atom netWmState, fullscreen, workArea, wmCheck;
  XImage* image;
  GC gc;
  // image->data points into this vector, so it must not be resized while the image lives.
  std::vector<uint8_t> pixels;  // the image's
  int x, y;                     // where the image goes in the window
  int windowWidth, windowHeight;
};

X11 x11 = {};

// The signature comes from the field fn points to and nothing checks it against Xlib, so the
// declarations in X11 must match exactly. A missing function leaves the field null, which later
// code tests.
template <typename F>
bool Load(F* fn, const char* name) {
  *fn = reinterpret_cast<F>(SDL_LoadFunction(x11.library, name));
  return *fn != nullptr;
}

// The scancode of a key by its kernel input code, for the keys the kit
// knows; X servers number keys by that code plus 8.
SDL_Scancode FromInputCode(int input) {
  int c = UsKeyAt(input);
  if (c >= 'A' && c <= 'Z') return static_cast<SDL_Scancode>(SDL_SCANCODE_A + (c - 'A'));
  // SDL orders the digit scancodes 1 to 9 and then 0, so 0 cannot be reached by counting back from
  // 1.
  if (c == '0') return SDL_SCANCODE_0;
  if (c >= '1' && c <= '9') return static_cast<SDL_Scancode>(SDL_SCANCODE_1 + (c - '1'));
  static constexpr std::pair<int, SDL_Scancode> OTHERS[] = {
      {1, SDL_SCANCODE_ESCAPE},  {14, SDL_SCANCODE_BACKSPACE}, {15, SDL_SCANCODE_TAB},
      {28, SDL_SCANCODE_RETURN}, {57, SDL_SCANCODE_SPACE},     {87, SDL_SCANCODE_F11},
      {88, SDL_SCANCODE_F12},    {96, SDL_SCANCODE_KP_ENTER},  {103, SDL_SCANCODE_UP},
      {105, SDL_SCANCODE_LEFT},  {106, SDL_SCANCODE_RIGHT},    {108, SDL_SCANCODE_DOWN}};
  for (auto [code, sc] : OTHERS)
    if (code == input) return sc;
  // F1 to F10 are consecutive in both numberings: 63 gives F1 + 4, which is F5. F11 and F12 lie
  // elsewhere, hence their entries in the table.
  if (input >= 59 && input <= 68) return static_cast<SDL_Scancode>(SDL_SCANCODE_F1 + (input - 59));
  return SDL_SCANCODE_UNKNOWN;
}

bool X11ImagesWork() {
  return x11.library && Load(&x11.GetWindowAttributes, "XGetWindowAttributes") &&
         Load(&x11.CreateImage, "XCreateImage") && Load(&x11.CreateGC, "XCreateGC") &&
         Load(&x11.FreeGC, "XFreeGC") && Load(&x11.PutImage, "XPutImage") &&
         Load(&x11.Flush, "XFlush") && Load(&x11.FillRectangle, "XFillRectangle");
}

void DropImage() {
  if (x11.image) {
    // destroy_image would otherwise pass the vector's memory to free().
    x11.image->data = nullptr;  // x11.pixels owns them
    // Called through the image's own function table, so it needs no loading, but libX11 must still
    // be loaded.
    x11.image->f.destroy_image(x11.image);
  }
  x11.image = nullptr;
  // Clearing keeps the capacity, so the next image of a similar size can reuse the memory.
  x11.pixels.clear();
}

// XGetWindowAttributes is loaded here as well as in X11ImagesWork, because either group may be
// used without the other.
bool PropertiesWork() {
  return x11.library && Load(&x11.GetWindowProperty, "XGetWindowProperty") &&
         Load(&x11.InternAtom, "XInternAtom") && Load(&x11.Free, "XFree") &&
         Load(&x11.SelectInput, "XSelectInput") && Load(&x11.RootOf, "XDefaultRootWindow") &&
         Load(&x11.GetWindowAttributes, "XGetWindowAttributes");
}

// Up to count items of a property, which the caller frees; nullptr when unset.
template <typename T>
T* Property(::Window w, Atom name, Atom type, long count, unsigned long* got) {
  Atom actual = 0;
  int format = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  *got = 0;
  // The False keeps the property in place after reading; count is in 32-bit units.
  if (x11.GetWindowProperty(x11.display, w, name, 0, count, False, type, &actual, &format, got,
                            &after, &data) != Success)
    return nullptr;
  // Xlib hands over format 32 items as C longs, eight bytes each on 64-bit Linux, which is why
  // callers ask for Property<long>. Data of another type or format would be misread, so it is
  // freed here.
  if (data && (actual != type || format != 32)) {
    x11.Free(data);
    return nullptr;
  }
  return reinterpret_cast<T*>(data);
}

// Registered once, the connection is cheaper to sleep on than to poll.
void WatchConnection() {
  x11.epoll = epoll_create1(EPOLL_CLOEXEC);
  epoll_event watch{};
  watch.events = EPOLLIN;
  if (x11.epoll >= 0 &&
      epoll_ctl(x11.epoll, EPOLL_CTL_ADD, x11.ConnectionFd(x11.display), &watch) != 0) {
    // Back to -1, so that CanWaitOnX11 turns the caller away rather than let it sleep on an epoll
    // that watches nothing.
    close(x11.epoll);
    x11.epoll = -1;
  }
}

}  // namespace

// Every early return leaves the remaining pointers null, which the other functions take as "not on
// X". The display belongs to SDL and is never closed here. Call ForgetX11 before finding another
// window, or the first library handle and epoll descriptor are lost.
void FindX11(SDL_Window* window) {
  SDL_SysWMinfo info;
  // SDL reads the version to learn which layout of the struct the caller was built with, so it
  // must be set before the call.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  x11.library = SDL_LoadObject("libX11.so.6");
  if (!x11.library) return;
  x11.display = info.info.x11.display;
  x11.window = info.info.x11.window;
  Load(&x11.QueryKeymap, "XQueryKeymap");
  // Pending may have loaded while ConnectionFd did not; it is nulled so that the pair is usable
  // together or not at all.
  if (!Load(&x11.Pending, "XPending") || !Load(&x11.ConnectionFd, "XConnectionNumber"))
    x11.Pending = nullptr;
  else
    WatchConnection();
  if (!PropertiesWork()) {
    x11.InternAtom = nullptr;
    return;
  }
  // False creates an atom that does not exist yet, so these stay valid for a window manager that
  // starts later.
  x11.netWmState = x11.InternAtom(x11.display, "_NET_WM_STATE", False);
  x11.fullscreen = x11.InternAtom(x11.display, "_NET_WM_STATE_FULLSCREEN", False);
  x11.workArea = x11.InternAtom(x11.display, "_NET_WORKAREA", False);
  x11.wmCheck = x11.InternAtom(x11.display, "_NET_SUPPORTING_WM_CHECK", False);
}

// A window manager following the desktop conventions sets this property on the root window. It is
// read afresh at each call, so one that starts or leaves is noticed. False also covers not being
// able to tell.
bool X11Unmanaged() {
  if (!x11.InternAtom) return false;
  unsigned long n = 0;
  auto* wm = Property<long>(x11.RootOf(x11.display), x11.wmCheck, XA_WINDOW, 1, &n);
  if (wm) x11.Free(wm);
  return !wm;
}

// 1 or 0 as the window manager has it, and -1 when there is none to ask, where IsFullscreen turns
// to SDL's flags.
int X11Fullscreen() {
  if (!x11.InternAtom || X11Unmanaged()) return -1;
  unsigned long n = 0;
  // The property lists all the window's states at once, such as maximized beside full screen, so
  // the list is searched.
  auto* states = Property<long>(x11.window, x11.netWmState, XA_ATOM, 64, &n);
  bool full = false;
  for (unsigned long i = 0; i < n; ++i)
    full = full || static_cast<Atom>(states[i]) == x11.fullscreen;
  if (states) x11.Free(states);
  return full ? 1 : 0;
}

// SDL keeps these events off by default. Enabled, they carry the raw X events that X11ChangeOf,
// X11KeyReleased and MarkHeldAtFocus read.
void WatchX11Screen() {
  if (x11.InternAtom) SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void WatchX11Root() {
  if (!x11.InternAtom) return;
  ::Window root = x11.RootOf(x11.display);
  XWindowAttributes a;
  if (!x11.GetWindowAttributes(x11.display, root, &a)) return;
  // Added to what SDL already hears from the root window, not instead.
  x11.SelectInput(x11.display, root, a.your_event_mask | StructureNotifyMask | PropertyChangeMask);
}

X11Change X11ChangeOf(const SDL_SysWMmsg* msg) {
  if (!x11.InternAtom || msg->subsystem != SDL_SYSWM_X11) return X11Change::Nothing;
  const XEvent& e = msg->msg.x11.event;
  ::Window root = x11.RootOf(x11.display);
  if (e.type == ConfigureNotify && e.xconfigure.window == root) return X11Change::Screen;
  // A ConfigureNotify for any window but the root ends here too.
  if (e.type != PropertyNotify) return X11Change::Nothing;
  if (e.xproperty.window == root && e.xproperty.atom == x11.workArea) return X11Change::Screen;
  if (e.xproperty.window == x11.window && e.xproperty.atom == x11.netWmState)
    return X11Change::WindowState;
  return X11Change::Nothing;
}

SDL_Scancode X11KeyReleased(const SDL_SysWMmsg* msg) {
  if (!x11.InternAtom || msg->subsystem != SDL_SYSWM_X11) return SDL_SCANCODE_UNKNOWN;
  const XEvent& e = msg->msg.x11.event;
  // Keycodes start at 8, so a smaller one has no input code. Keycode 111 gives 103, the Up key.
  if (e.type != KeyRelease || e.xkey.keycode < 8) return SDL_SCANCODE_UNKNOWN;
  return FromInputCode(static_cast<int>(e.xkey.keycode) - 8);
}

bool X11UsableArea(SDL_Rect* area) {
  if (!x11.InternAtom) return false;
  ::Window root = x11.RootOf(x11.display);
  XWindowAttributes a;
  if (!x11.GetWindowAttributes(x11.display, root, &a)) return false;
  *area = {0, 0, a.width, a.height};
  unsigned long n = 0;
  // The work area holds x, y, width and height for each desktop in turn; four items are the first
  // desktop's.
  auto* work = Property<long>(root, x11.workArea, XA_CARDINAL, 4, &n);
  if (work && n == 4) {
    SDL_Rect w{static_cast<int>(work[0]), static_cast<int>(work[1]), static_cast<int>(work[2]),
               static_cast<int>(work[3])};
    SDL_Rect both{};
    // The work area may lag behind a change of screen: 2560x1400 on a screen now 1920x1080 is cut
    // to 1920x1080. One that misses the screen altogether is ignored, and the whole screen stands.
    if (SDL_IntersectRect(area, &w, &both)) *area = both;
  }
  if (work) x11.Free(work);
  return true;
}

// The order matters: freeing the graphics context and the image runs code in libX11, so the
// library is unloaded after both. The context is freed over SDL's connection, which must still be
// open.
void ForgetX11() {
  if (x11.gc) x11.FreeGC(x11.display, x11.gc);
  DropImage();
  if (x11.library) SDL_UnloadObject(x11.library);
  if (x11.epoll >= 0) close(x11.epoll);
  x11 = {};
}

namespace {
// bits: a bit a keycode, as XQueryKeymap and KeymapNotify give them.
void MarkHeld(const char* bits, bool* held) {
  // held is indexed by scancode and needs room for all of SDL's. Keys are only ever set here, so
  // the caller clears the array first if it wants a fresh picture.
  for (int keycode = 8; keycode < 256; ++keycode) {
    // Keycode 111 is byte 13, bit 7.
    if (!(bits[keycode / 8] & (1 << (keycode % 8)))) continue;
    SDL_Scancode sc = FromInputCode(keycode - 8);
    if (sc != SDL_SCANCODE_UNKNOWN) held[sc] = true;
  }
}
}  // namespace

void MarkHeldOnX11(bool* held) {
  if (!x11.QueryKeymap) return;
  char bits[32];
  x11.QueryKeymap(x11.display, bits);
  MarkHeld(bits, held);
}

// The server sends KeymapNotify straight after the focus arrives, with the keys held at that
// moment, so no round trip is needed as in MarkHeldOnX11. On false, held is untouched.
bool MarkHeldAtFocus(const SDL_SysWMmsg* msg, bool* held) {
  if (!x11.InternAtom || msg->subsystem != SDL_SYSWM_X11) return false;
  const XEvent& e = msg->msg.x11.event;
  if (e.type != KeymapNotify) return false;
  MarkHeld(e.xkeymap.key_vector, held);
  return true;
}

// SDL 2.26 knows no pixel format for a 30-bit screen and so gives its
// windows no surface; Xlib still takes images of any depth.
namespace {
// An image w x h in the format of the window a describes, put at x, y.
bool MakeImage(const XWindowAttributes& a, int x, int y, int w, int h, picture::Packing* packing) {
  // Made without data, because Xlib works out the row length itself: rows are padded to 32 bits,
  // so 801 pixels of 16 bits take 1604 bytes, not 1602. The buffer is sized from that below.
  x11.image = x11.CreateImage(x11.display, a.visual, a.depth, ZPixmap, 0, nullptr, w, h, 32, 0);
  if (!x11.image || !picture::MakePacking(x11.image->bits_per_pixel / 8, x11.image->red_mask,
                                          x11.image->green_mask, x11.image->blue_mask, packing)) {
    DropImage();
    return false;
  }
  try {
    x11.pixels.assign(static_cast<size_t>(x11.image->bytes_per_line) * h, 0);
  } catch (const std::bad_alloc&) {
    DropImage();
    return false;
  }
  x11.image->data = reinterpret_cast<char*>(x11.pixels.data());
  // The context depends on the window and not on the image's size, so it outlives each image until
  // ForgetX11.
  if (!x11.gc) x11.gc = x11.CreateGC(x11.display, x11.window, 0, nullptr);  // draws black
  x11.x = x;
  x11.y = y;
  x11.windowWidth = a.width;
  x11.windowHeight = a.height;
  return true;
}

bool WindowAttributes(XWindowAttributes* a) {
  // An existing image proves the functions are loaded. It is dropped next, so if the remake fails
  // there is no image and ShowThroughX11 does nothing.
  if (!x11.image && !X11ImagesWork()) return false;
  DropImage();
  return x11.GetWindowAttributes(x11.display, x11.window, a) != 0;
}

// The window's bars around an image smaller than it, black.
void FillBars() {
  const int x = x11.x, y = x11.y, w = x11.image->width, h = x11.image->height;
  const int ww = x11.windowWidth, wh = x11.windowHeight;
  if (x <= 0 && y <= 0 && w >= ww && h >= wh) return;
  // Top and bottom bars span the window and the side bars only the image's height, so none
  // overlap. An 800x600 image in a 1024x768 window sits at 112, 84: bars 84 high above and below,
  // 112 wide at the sides.
  if (y > 0) x11.FillRectangle(x11.display, x11.window, x11.gc, 0, 0, ww, y);
  if (y + h < wh) x11.FillRectangle(x11.display, x11.window, x11.gc, 0, y + h, ww, wh - y - h);
  if (x > 0) x11.FillRectangle(x11.display, x11.window, x11.gc, 0, y, x, h);
  if (x + w < ww) x11.FillRectangle(x11.display, x11.window, x11.gc, x + w, y, ww - x - w, h);
}
}  // namespace

// The image covers the whole window, so its margin is drawn into it once, here, and FillBars finds
// nothing to do. A resized window needs a new image.
bool MakeX11Image(picture::Layout* layout, picture::Packing* packing) {
  XWindowAttributes a;
  if (!WindowAttributes(&a) || !MakeImage(a, 0, 0, a.width, a.height, packing)) return false;
  *layout = picture::LayoutFor(a.width, a.height);
  picture::DrawMargin(*layout, a.width, a.height, *packing,
                      {x11.pixels.data(), x11.image->bytes_per_line});
  return true;
}

// The image stays at the canvas size, unscaled, and FillBars blackens the rest. In a window
// smaller than the canvas the position goes negative, and the X server clips what falls outside.
bool MakeCentredX11Image(picture::Layout* layout, picture::Packing* packing) {
  XWindowAttributes a;
  if (!WindowAttributes(&a) ||
      !MakeImage(a, (a.width - CANVAS_WIDTH) / 2, (a.height - CANVAS_HEIGHT) / 2, CANVAS_WIDTH,
                 CANVAS_HEIGHT, packing))
    return false;
  *layout = picture::LayoutFor(CANVAS_WIDTH, CANVAS_HEIGHT);
  return true;
}

int X11ImageDepth() {
  return x11.image ? x11.image->depth : 0;
}

// layout and packing must be those given when the current image was made, as Compose writes into
// its pixels by them.
void ShowThroughX11(const uint32_t* canvas, const host::Box* changed, int count, bool whole,
                    const picture::Layout& layout, const picture::Packing& packing) {
  if (!x11.image) return;
  picture::Dest d{x11.pixels.data(), x11.image->bytes_per_line};
  if (whole) {
    picture::Compose(canvas, {0, 0, CANVAS_WIDTH, CANVAS_HEIGHT}, layout, packing, d);
    FillBars();
    x11.PutImage(x11.display, x11.window, x11.gc, x11.image, 0, 0, x11.x, x11.y, x11.image->width,
                 x11.image->height);
  } else {
    for (int i = 0; i < count; ++i) {
      // changed is in canvas coordinates and r in the image's; x11.x and x11.y then move it into
      // the window. With the image at 112, 84, a box at 10, 20 lands at 122, 104.
      host::Box r = picture::Compose(canvas, changed[i], layout, packing, d);
      x11.PutImage(x11.display, x11.window, x11.gc, x11.image, r.x, r.y, x11.x + r.x, x11.y + r.y,
                   r.w, r.h);
    }
  }
  // Xlib buffers requests; unflushed, the picture could wait there until some later call sends it.
  x11.Flush(x11.display);
}

// Must hold before WaitOnX11 is called, which uses both without checking.
[[gnu::hot]] bool CanWaitOnX11() {
  return x11.epoll >= 0 && x11.Pending;
}

[[gnu::hot]] bool WaitOnX11(int timeoutMs, bool quiet) {
  // XPending sends what is still buffered and reads what already came.
  if (!quiet && x11.Pending(x11.display) > 0) return true;
  epoll_event ready;
  // epoll sees only the socket, not events Xlib has already read into its queue, so quiet is right
  // only when the caller knows that queue is empty. Only a timeout gives false.
  return epoll_wait(x11.epoll, &ready, 1, timeoutMs) != 0;  // readable, or a signal
}
#else
// These answer as the real ones do off X, so callers need no #ifdef of their own.
void FindX11(SDL_Window*) {}
void ForgetX11() {}
void MarkHeldOnX11(bool*) {}
bool MakeX11Image(picture::Layout*, picture::Packing*) {
  return false;
}
bool MakeCentredX11Image(picture::Layout*, picture::Packing*) {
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
bool WaitOnX11(int, bool) {
  return false;
}
bool X11Unmanaged() {
  return false;
}
int X11Fullscreen() {
  return -1;
}
void WatchX11Screen() {}
void WatchX11Root() {}
X11Change X11ChangeOf(const SDL_SysWMmsg*) {
  return X11Change::Nothing;
}
SDL_Scancode X11KeyReleased(const SDL_SysWMmsg*) {
  return SDL_SCANCODE_UNKNOWN;
}
bool X11UsableArea(SDL_Rect*) {
  return false;
}
bool MarkHeldAtFocus(const SDL_SysWMmsg*, bool*) {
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
  // An errno value, or 0 when the connection is sound or the function is missing. It is read
  // before the library is let go.
  int error = getError ? getError(info.info.wl.display) : 0;
  SDL_UnloadObject(library);
  return error;
#else
  (void)window;
  return 0;
#endif
}

}  // namespace kit::detail
