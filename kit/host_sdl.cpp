// The desktop host: one SDL window the kit draws into, and SDL's event queue
// translated into the kit's key codes.
//
// Frames go the cheapest way the window allows: straight into the window's
// own surface when its pixels are 0xRRGGBB and the picture is not scaled;
// through a copy of the canvas that is converted or scaled into that surface,
// or into X11 images when SDL has no surface for the screen's depth; through
// an SDL renderer only when neither exists (or SKARVEL_RENDERER=1 asks for
// it). The picture is as large as the window allows (kit/picture.h): by
// whole pixels where they come close, otherwise sharp, on every path alike;
// centred on black, in a thin grey frame that shows the field's edge.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gamepad.h"
#include "host.h"
#include "host_sdl_pads.h"
#include "host_sdl_screen.h"
#include "host_sdl_start.h"
#include "host_sdl_x11.h"
#include "internal.h"
#include "kit.h"
#include "picture.h"
// POSIX, for the clock and the surface's memory.
#include <pthread.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

namespace kit {
namespace {

enum class Path { Direct, Composed, XImage, Renderer };

// The idle wait's fields first, in the window pointer's cache line.
struct SdlHost {
  SDL_Window* window;
  int64_t lastPumpMs;
  int64_t lastChoreMs;  // when SDL last pumped, and so ran its chores
  bool drained;         // SDL's queue is empty: nothing pumped or queued since
  // The X connection's queues and buffers were empty when its socket was last
  // found silent, and nothing was sent or read since.
  bool quiet;
  Path path;
  Path chosen;  // at start-up; another only while the window is too large for it
  bool centredSaid;
  SDL_Surface* surface;  // the window's own, on the Direct and Composed paths
  SDL_Renderer* renderer;
  SDL_Texture* texture;
  Uint32 textureFormat;
  std::vector<uint32_t> canvas;  // the frame, when not drawn in the window itself
  picture::Layout layout;
  picture::Packing packing;
  bool wholeWindow;  // the next present shows every pixel, bars included
  bool pathSaid;
  bool settled;  // the icon set and the window raised and focused, at the first wait
  bool swallowed[SDL_NUM_SCANCODES];  // down as a key the host keeps for itself
  // Down on the X server when the focus came, unknown to SDL and not let go
  // since: SDL takes the key's next repeat for a fresh press.
  bool unseen[SDL_NUM_SCANCODES];
};

SdlHost sdl = {};

// --- Key codes ---

int LetterOrDigit(SDL_Keycode sym) {
  if (sym >= SDLK_a && sym <= SDLK_z) return 'A' + (sym - SDLK_a);
  if (sym >= SDLK_0 && sym <= SDLK_9) return '0' + (sym - SDLK_0);
  return -1;
}

int OtherKey(SDL_Keycode sym) {
  static constexpr std::pair<SDL_Keycode, int> KEYS[] = {
      {SDLK_BACKSPACE, KEY_BACKSPACE}, {SDLK_TAB, KEY_TAB},
      {SDLK_RETURN, KEY_ENTER},        {SDLK_KP_ENTER, KEY_ENTER},
      {SDLK_ESCAPE, KEY_ESCAPE},       {SDLK_SPACE, KEY_SPACE},
      {SDLK_LEFT, KEY_LEFT},           {SDLK_UP, KEY_UP},
      {SDLK_RIGHT, KEY_RIGHT},         {SDLK_DOWN, KEY_DOWN}};
  for (auto [key, code] : KEYS)
    if (key == sym) return code;
  if (sym >= SDLK_F1 && sym <= SDLK_F12) return KEY_F1 + (sym - SDLK_F1);
  return -1;
}

// The letter or digit printed at this position on a US keyboard: SDL names
// scancodes for it.
int ByPosition(SDL_Scancode sc) {
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return 'A' + (sc - SDL_SCANCODE_A);
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return '1' + (sc - SDL_SCANCODE_1);
  if (sc == SDL_SCANCODE_0) return '0';
  return -1;
}

// Letters and digits follow the layout, as the game's key labels do.
int KeyCode(SDL_Keycode sym, SDL_Scancode sc) {
  int code = LetterOrDigit(sym);
  if (code < 0) code = OtherKey(sym);
  bool nonAscii = sym >= 0x80 || (sym & SDLK_SCANCODE_MASK) != 0;
  return detail::LayoutOrPositionKey(code, nonAscii, ByPosition(sc));
}

void MarkDown(SDL_Scancode sc, bool* down) {
  int code = KeyCode(SDL_GetKeyFromScancode(sc), sc);
  if (code >= 0) down[code] = true;
}

// Kit keys physically down now, as SDL or the X server has them; with the
// focus come, also the keys down that SDL never saw go down.
// A focus that came with the X server's word of the keys down, already in
// SDL's queue as the next window-system message: at the window's opening,
// asking the server instead would hold the first picture back.
bool HeldAsFocusCame(bool* onX) {
  SDL_Event next;
  return SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_SYSWMEVENT, SDL_SYSWMEVENT) == 1 &&
         detail::MarkHeldAtFocus(next.syswm.msg, onX);
}

void PhysicallyDown(bool focused, bool* down) {
  std::fill(down, down + KEY_COUNT, false);
  bool onX[SDL_NUM_SCANCODES] = {};
  if (!focused || !HeldAsFocusCame(onX)) detail::MarkHeldOnX11(onX);
  int count = 0;
  const Uint8* keys = SDL_GetKeyboardState(&count);
  for (int i = 0; i < SDL_NUM_SCANCODES; ++i) {
    bool toSdl = i < count && keys[i];
    sdl.unseen[i] = focused && onX[i] && !toSdl;
    if (onX[i] || toSdl) MarkDown(static_cast<SDL_Scancode>(i), down);
  }
}

// --- Where the picture goes ---

bool PackingOf(Uint32 format, picture::Packing* p) {
  int bpp = 0;
  Uint32 r = 0, g = 0, b = 0, a = 0;
  if (!SDL_PixelFormatEnumToMasks(format, &bpp, &r, &g, &b, &a)) return false;
  return picture::MakePacking(SDL_BYTESPERPIXEL(format), r, g, b, p);
}

// Writes the canvas's box b into the window's memory; returns where it went.
SDL_Rect Compose(const host::Box& b, picture::Dest d) {
  host::Box r = picture::Compose(sdl.canvas.data(), b, sdl.layout, sdl.packing, d);
  return {r.x, r.y, r.w, r.h};
}

void SayPath(const std::string& how) {
  if (sdl.pathSaid) return;
  sdl.pathSaid = true;
  detail::Note(how);
}

// --- Presenting through an SDL renderer ---

bool FitTexture();

bool MakeRenderer() {
  // Software first: under no GPU, Mesa's OpenGL costs many times what it does.
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  sdl.renderer = SDL_CreateRenderer(sdl.window, -1, 0);
  if (!sdl.renderer) return false;
  Uint32 format = SDL_GetWindowPixelFormat(sdl.window);
  if (!PackingOf(format, &sdl.packing)) {
    format = SDL_PIXELFORMAT_RGB888;
    PackingOf(format, &sdl.packing);
  }
  sdl.textureFormat = format;
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(sdl.renderer, &w, &h);
  sdl.layout = picture::LayoutFor(w, h);
  if (!FitTexture()) return false;
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(sdl.renderer, &info);
  SayPath(std::string("presenting through SDL's ") + info.name + " renderer, in " +
          SDL_GetPixelFormatName(format));
  sdl.path = Path::Renderer;
  return true;
}

// The texture the picture is drawn in: the canvas's size where the renderer
// enlarges it by a whole number, which it does exactly; otherwise the size
// it is shown at, composed sharp as on the other paths and copied unscaled.
bool FitTexture() {
  const picture::Layout& l = sdl.layout;
  int w = l.scale > 0 ? CANVAS_WIDTH : l.w, h = l.scale > 0 ? CANVAS_HEIGHT : l.h;
  int now = 0, nowH = 0;
  Uint32 format = 0;
  if (sdl.texture && SDL_QueryTexture(sdl.texture, &format, nullptr, &now, &nowH) == 0 &&
      now == w && nowH == h)
    return true;
  if (sdl.texture) SDL_DestroyTexture(sdl.texture);
  sdl.texture =
      SDL_CreateTexture(sdl.renderer, sdl.textureFormat, SDL_TEXTUREACCESS_STREAMING, w, h);
  if (!sdl.texture) return false;
  SDL_SetTextureBlendMode(sdl.texture, SDL_BLENDMODE_NONE);
  SDL_SetTextureScaleMode(sdl.texture, SDL_ScaleModeNearest);
  return true;
}

void ShowThroughRenderer(const host::Box* changed, int count) {
  const picture::Layout& l = sdl.layout;
  if (!sdl.texture) return;
  // The texture's own layout: the picture at its top-left corner.
  picture::Layout inTexture = l;
  for (int i = 0; i < count; ++i) {
    const host::Box& b = changed[i];
    inTexture.x = inTexture.y = 0;
    host::Box t = l.scale > 0 ? b : picture::Covered(inTexture, b);
    SDL_Rect r{t.x, t.y, t.w, t.h};
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(sdl.texture, &r, &pixels, &pitch) != 0) continue;
    picture::Dest d{static_cast<uint8_t*>(pixels), pitch};
    if (l.scale > 0) {
      picture::Convert(sdl.canvas.data(), b, sdl.packing, d);
    } else {
      // Locked memory starts at the box's first pixel.
      inTexture.x = -t.x;
      inTexture.y = -t.y;
      picture::Compose(sdl.canvas.data(), b, inTexture, sdl.packing, d);
    }
    SDL_UnlockTexture(sdl.texture);
  }
  SDL_SetRenderDrawColor(sdl.renderer, 0, 0, 0, 255);
  SDL_RenderClear(sdl.renderer);
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(sdl.renderer, &w, &h);
  host::Box sides[4];
  const uint32_t grey = picture::FRAME_RGB;
  SDL_SetRenderDrawColor(sdl.renderer, grey >> 16 & 0xFF, grey >> 8 & 0xFF, grey & 0xFF, 255);
  for (int i = 0, n = picture::FrameSides(l, w, h, sides); i < n; ++i) {
    SDL_Rect side{sides[i].x, sides[i].y, sides[i].w, sides[i].h};
    SDL_RenderFillRect(sdl.renderer, &side);
  }
  SDL_Rect to{l.x, l.y, l.w, l.h};
  SDL_RenderCopy(sdl.renderer, sdl.texture, nullptr, &to);
  SDL_RenderPresent(sdl.renderer);
}

// --- Presenting through the window's own surface ---

// A new surface is mapped in two calls at once rather than fault by fault as
// it is first written (the kernel maps one call's pages one after another),
// then cleared to black with the picture's frame: on threads of their own,
// while the window's opening events come back from the X server. It is
// awaited before any event is dispatched (a resize frees that memory), before
// a frame is drawn and before the window closes; meanwhile nothing else
// touches the surface, its layout or its packing. Only the main thread
// starts them: a thread that did would malloc, and so take a 64 MB arena of
// address space, which a limit on the game's address space counts.
struct Pages {
  uintptr_t from, to;
};

struct Preparing {
  pthread_t thread, other;  // the whole preparation; the mapping of the second half
  bool running, apart;
  SDL_Surface* surface;
  Pages first, second;
};
Preparing preparing = {};

// Harmless where refused: the first writes map what is left.
void* MapPages(void* pages) {
#ifdef MADV_POPULATE_WRITE
  const Pages* p = static_cast<const Pages*>(pages);
  madvise(reinterpret_cast<void*>(p->from), p->to - p->from, MADV_POPULATE_WRITE);
#endif
  return pages;
}

void* PrepareSurface(void*) {
  MapPages(&preparing.first);
  if (preparing.apart)
    pthread_join(preparing.other, nullptr);
  else
    MapPages(&preparing.second);
  SDL_Surface* s = preparing.surface;
  picture::DrawMargin(sdl.layout, s->w, s->h, sdl.packing,
                      {static_cast<uint8_t*>(s->pixels), s->pitch});
  return nullptr;
}

// A thread for a call or two: with a small stack, rather than the 8 MB of
// address space a thread takes unless told.
bool StartThread(pthread_t* thread, void* (*run)(void*), void* with) {
  pthread_attr_t small;
  if (pthread_attr_init(&small) != 0) return false;
  pthread_attr_setstacksize(&small, 64 * 1024);
  bool started = pthread_create(thread, &small, run, with) == 0;
  pthread_attr_destroy(&small);
  return started;
}

void StartPreparing(SDL_Surface* s) {
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t from = reinterpret_cast<uintptr_t>(s->pixels) & ~(page - 1);
  const uintptr_t to =
      reinterpret_cast<uintptr_t>(s->pixels) + static_cast<size_t>(s->pitch) * s->h;
  const uintptr_t half = (from + (to - from) / 2) & ~(page - 1);
  preparing.surface = s;
  preparing.first = {from, half};
  preparing.second = {half, to};
  preparing.apart = StartThread(&preparing.other, MapPages, &preparing.second);
  preparing.running = StartThread(&preparing.thread, PrepareSurface, nullptr);
  if (!preparing.running) PrepareSurface(nullptr);
}

void AwaitSurface() {
  if (preparing.running) pthread_join(preparing.thread, nullptr);
  preparing.running = false;
}

bool UseSurface() {
  AwaitSurface();
  sdl.surface = SDL_GetWindowSurface(sdl.window);
  if (!sdl.surface) return false;
  const SDL_PixelFormat* f = sdl.surface->format;
  if (!picture::MakePacking(f->BytesPerPixel, f->Rmask, f->Gmask, f->Bmask, &sdl.packing))
    return false;
  sdl.layout = picture::LayoutFor(sdl.surface->w, sdl.surface->h);
  bool direct = sdl.packing.identity && sdl.layout.scale == 1;
  sdl.path = direct ? Path::Direct : Path::Composed;
  if (!sdl.packing.identity)
    SayPath(std::string("the window's pixels are ") + SDL_GetPixelFormatName(f->format) +
            "; each frame's changes are converted to it");
  StartPreparing(sdl.surface);
  return true;
}

void ShowThroughSurface(const host::Box* changed, int count) {
  SDL_Rect rects[host::MAX_BOXES];
  if (sdl.path == Path::Composed) {
    picture::Dest d{static_cast<uint8_t*>(sdl.surface->pixels), sdl.surface->pitch};
    for (int i = 0; i < count; ++i) rects[i] = Compose(changed[i], d);
  } else {
    const picture::Layout& l = sdl.layout;
    for (int i = 0; i < count; ++i)
      rects[i] = {l.x + changed[i].x, l.y + changed[i].y, changed[i].w, changed[i].h};
  }
  if (sdl.wholeWindow)
    SDL_UpdateWindowSurface(sdl.window);
  else
    SDL_UpdateWindowSurfaceRects(sdl.window, rects, count);
}

// The window's memory at its size, the way chosen at start-up. SDL's
// software renderer draws in the window's surface, so it fails as that does.
bool RenewMemory() {
  switch (sdl.chosen) {
    case Path::Renderer: {
      sdl.path = Path::Renderer;
      int w = 0, h = 0;
      SDL_GetRendererOutputSize(sdl.renderer, &w, &h);
      sdl.layout = picture::LayoutFor(w, h);
      return FitTexture() && SDL_RenderClear(sdl.renderer) == 0;
    }
    case Path::XImage:
      sdl.path = Path::XImage;
      return detail::MakeX11Image(&sdl.layout, &sdl.packing);
    default:
      if (UseSurface()) return true;
      sdl.surface = nullptr;
      return false;
  }
}

// A window enlarged past the memory the game may have shows the 800x600
// picture unscaled in its middle, rather than a stale frame.
void ShowCentred() {
  if (!detail::MakeCentredX11Image(&sdl.layout, &sdl.packing)) {
    sdl.path = Path::Direct;  // with no surface: presents nothing
    sdl.surface = nullptr;
    return;
  }
  sdl.path = Path::XImage;
  if (sdl.centredSaid) return;
  sdl.centredSaid = true;
  int w = 0, h = 0;
  SDL_GetWindowSize(sdl.window, &w, &h);
  detail::Note("no memory for a " + std::to_string(w) + "x" + std::to_string(h) +
               " picture; the 800x600 picture is shown unscaled in the middle of the window");
}

// The next present shows the whole window, and the game is told its picture is gone.
void ShowWholeNext() {
  sdl.drained = false;
  sdl.wholeWindow = true;
  events::OnExposed();
}

// The window has a new size: new memory and a new layout, shown whole.
void Renew() {
  if (!RenewMemory()) ShowCentred();
  ShowWholeNext();
}

bool UseX11Images() {
  if (!detail::MakeX11Image(&sdl.layout, &sdl.packing)) return false;
  sdl.path = Path::XImage;
  SayPath("the window has no SDL surface at this screen depth (" +
          std::to_string(detail::X11ImageDepth()) + " bits); presenting through X11 images");
  return true;
}

// The first way that works, cheapest first.
bool ChoosePath() {
  const char* forced = SDL_getenv("SKARVEL_RENDERER");
  bool renderer = forced && std::strcmp(forced, "1") == 0;
  if (!renderer && UseSurface()) return true;
  sdl.surface = nullptr;
  if (!renderer && UseX11Images()) return true;
  return MakeRenderer();
}

// --- Events ---

// F11 and Alt+Enter belong to the window, not to the game.
bool IsToggleKey(const SDL_Keysym& k) {
  bool enter = k.sym == SDLK_RETURN || k.sym == SDLK_KP_ENTER;
  return k.sym == SDLK_F11 || (enter && (k.mod & KMOD_ALT));
}

void OnKeyDown(const SDL_KeyboardEvent& e) {
  bool repeat = e.repeat != 0 || sdl.unseen[e.keysym.scancode];
  sdl.unseen[e.keysym.scancode] = false;  // SDL knows it down now
  bool& swallowed = sdl.swallowed[e.keysym.scancode];
  if (IsToggleKey(e.keysym) || swallowed) {
    if (!repeat && !swallowed) detail::ToggleFullscreen(sdl.window);
    swallowed = true;
    return;
  }
  events::OnKeyPress(e.keysym.scancode, KeyCode(e.keysym.sym, e.keysym.scancode), repeat);
}

void OnKeyUp(const SDL_KeyboardEvent& e) {
  bool& swallowed = sdl.swallowed[e.keysym.scancode];
  if (!swallowed) events::OnKeyRelease(e.keysym.scancode, KeyCode(e.keysym.sym, e.keysym.scancode));
  swallowed = false;
}

// SDL takes a broken connection to the compositor for a request to quit; to
// the player it is the display going away, as when an X server dies.
void ExitIfDisplayLost() {
  int error = detail::WaylandError(sdl.window);
  if (!error) return;
  const char* name = SDL_getenv("WAYLAND_DISPLAY");
  detail::EndForLostDisplay(std::string("lost the display WAYLAND_DISPLAY=") +
                            (name && *name ? name : "wayland-0") + ": " + std::strerror(error));
}

void OnWindowEvent(const SDL_WindowEvent& e) {
  switch (e.event) {
    case SDL_WINDOWEVENT_CLOSE:
      events::OnCloseRequest();
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
    case SDL_WINDOWEVENT_FOCUS_LOST: {
      // A key held across the change repeats as a fresh press to SDL; the
      // host tells it as the repeat it is.
      bool focused = e.event == SDL_WINDOWEVENT_FOCUS_GAINED;
      bool down[KEY_COUNT];
      PhysicallyDown(focused, down);
      events::OnFocusChange(focused, down);
      break;
    }
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      Renew();
      break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_SHOWN:
      sdl.wholeWindow = true;
      events::OnExposed();
      break;
    default:
      break;
  }
}

void Dispatch(const SDL_Event& e) {
  AwaitSurface();
  switch (e.type) {
    case SDL_KEYDOWN:
      OnKeyDown(e.key);
      break;
    case SDL_KEYUP:
      OnKeyUp(e.key);
      break;
    // Never exit here: the game notices the request at its own pace.
    case SDL_QUIT:
      ExitIfDisplayLost();
      events::OnCloseRequest();
      break;
    case SDL_WINDOWEVENT:
      OnWindowEvent(e.window);
      break;
    case SDL_SYSWMEVENT:
      if (SDL_Scancode sc = detail::X11KeyReleased(e.syswm.msg); sc != SDL_SCANCODE_UNKNOWN)
        sdl.unseen[sc] = false;
      if (auto change = detail::X11ChangeOf(e.syswm.msg); change != detail::X11Change::Nothing)
        detail::OnScreenOrStateChange(sdl.window, change);
      break;
    default:
      detail::OnPadEvent(e);
      break;
  }
}

// --- Waiting ---
// SDL's own wait pumps the window system two or three times around every
// sleep, which an idle game pays fifty times a second. On X11 the kit sleeps
// on the connection itself and pumps only when something came, or now and
// then for SDL's chores: it keeps the screen saver off from its pump, every
// 30 s at most.

constexpr int64_t CHORE_MS = 10'000;

// False when the X11 wait is not to be had; otherwise slept until the
// deadline or an event, and processed what came.
[[gnu::hot]] bool SleepOnX11(int timeoutMs) {
  if (!detail::CanWaitOnX11()) return false;
  SDL_Event e;
  bool held =
      !sdl.drained && SDL_PeepEvents(&e, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0;
  bool came = held || detail::WaitOnX11(timeoutMs, sdl.quiet);
  int64_t now = host::NowMs();
  if (!came && detail::PadsToRead(now)) {
    SDL_GameControllerUpdate();
    came = SDL_PeepEvents(&e, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0;
  }
  if (!came && now - sdl.lastChoreMs < CHORE_MS) {
    sdl.quiet = true;
    sdl.lastPumpMs = now;  // nothing came: a pump would find nothing
    return true;
  }
  sdl.quiet = false;
  sdl.lastPumpMs = INT64_MIN;
  host::ProcessEvents();
  return true;
}

}  // namespace

namespace {
void SetIcon(SDL_Window* window) {
  if (!&host::WINDOW_ICON_SIZE || !host::WINDOW_ICON) return;
  int size = host::WINDOW_ICON_SIZE;
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<uint32_t*>(host::WINDOW_ICON), size, size, 32, size * 4, SDL_PIXELFORMAT_ARGB8888);
  if (!icon) return;
  SDL_SetWindowIcon(window, icon);
  SDL_FreeSurface(icon);
}
}  // namespace

namespace host {

// The identity packing of an ARGB8888 surface.
extern const bool FRAME_IN_RGBA = false;

bool OpenWindow(const std::string& title, int width, int height, std::string* error) {
  if (sdl.window) return true;
  detail::SetHints();
  std::string refusal;
  if (!detail::StartSdl(&refusal, error)) return false;
  if (!detail::RefuseInvisibleDriver(refusal, error)) return false;
  SDL_Rect place = detail::Placement(width, height);
  // Fixed in size, with no maximise button: only F11 or Alt+Enter, or a
  // window manager that insists, gives it another size, and the picture is
  // scaled to whatever size it is given.
  sdl.window =
      SDL_CreateWindow(title.c_str(), place.x, place.y, place.w, place.h, SDL_WINDOW_SHOWN);
  if (!sdl.window) return detail::Fail("SDL_CreateWindow failed", error);
  detail::FindX11(sdl.window);
  detail::WatchX11Screen();
  if (!ChoosePath()) return detail::Fail("no way to present to the window", error);
  sdl.chosen = sdl.path;
  ShowWholeNext();  // the memory and layout are the ones just chosen
  SDL_DisableScreenSaver();
  // Keys are read as keys; an input method would only hold them back.
  SDL_StopTextInput();
  return true;
}

// What the player needs only once the first picture is up, at the first
// wait: each is a request or a round trip to the server that would hold that
// picture back.
void Settle() {
  sdl.settled = true;
  detail::WatchX11Root();
  SetIcon(sdl.window);
  SDL_RaiseWindow(sdl.window);
  SDL_SetWindowInputFocus(sdl.window);
}

uint32_t* BeginFrame(int* pitch) {
  AwaitSurface();
  if (sdl.path == Path::Direct) {
    if (!sdl.surface) return nullptr;
    *pitch = sdl.surface->pitch / static_cast<int>(sizeof(uint32_t));
    return static_cast<uint32_t*>(sdl.surface->pixels) + sdl.layout.y * *pitch + sdl.layout.x;
  }
  if (sdl.path == Path::Composed && !sdl.surface) return nullptr;
  if (sdl.canvas.empty()) sdl.canvas.assign(CANVAS_WIDTH * CANVAS_HEIGHT, 0xFF000000);
  *pitch = CANVAS_WIDTH;
  return sdl.canvas.data();
}

void ShowFrame(const Box* changed, int count) {
  switch (sdl.path) {
    case Path::Direct:
    case Path::Composed:
      if (sdl.surface) ShowThroughSurface(changed, count);
      break;
    case Path::XImage:
      detail::ShowThroughX11(sdl.canvas.data(), changed, count, sdl.wholeWindow, sdl.layout,
                             sdl.packing);
      break;
    case Path::Renderer:
      ShowThroughRenderer(changed, count);
      break;
  }
  sdl.wholeWindow = false;
  sdl.quiet = false;
  detail::StartPads();
}

void CloseWindow() {
  AwaitSurface();
  detail::StopPads();
  detail::ForgetScreen();
  detail::ForgetX11();
  if (sdl.texture) SDL_DestroyTexture(sdl.texture);
  if (sdl.renderer) SDL_DestroyRenderer(sdl.renderer);
  if (sdl.window) SDL_DestroyWindow(sdl.window);
  sdl = {};
  SDL_Quit();
}

// Not SDL's tick count: SDL_Quit restarts that from zero. The clock read
// straight, as the idle wait does several times a wake.
[[gnu::hot]] int64_t NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
}

}  // namespace host

namespace {
// What ProcessEvents does once there may be news.
[[gnu::noinline]] void AskAndDispatch() {
  if (!sdl.quiet) {
    int64_t now = host::NowMs();
    if (detail::TimeToAsk(now, &sdl.lastPumpMs)) {
      SDL_PumpEvents();
      sdl.lastChoreMs = now;
      sdl.drained = false;
    }
  }
  // Only a pump, or a call made while dispatching, puts events in SDL's queue.
  if (sdl.drained) return;
  SDL_Event e;
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) Dispatch(e);
  sdl.drained = true;
}

}  // namespace

namespace host {

// A frame asks for the keys dozens of times within a millisecond; asking the
// window system once a millisecond hears every event as soon as it matters.
// After a wait that heard nothing, a frame of the idle game lasts some
// microseconds: what comes meanwhile wakes the next wait at once.
// On X11 the host does not ask again until the next WaitEvents once a wait
// found nothing and nothing has been shown since: the X connection was
// silent, and only a present makes news.
[[gnu::hot]] void ProcessEvents() {
  // The idle frame's dozen asks, after a wait that heard nothing, end here.
  if (sdl.quiet && sdl.drained) return;
  if (!sdl.window) return;
  AskAndDispatch();
}

[[gnu::hot]] void WaitEvents(int64_t deadlineMs) {
  int64_t timeout = detail::WaitFor(deadlineMs, NowMs());
  if (!sdl.window) {
    std::this_thread::sleep_for(std::chrono::milliseconds(timeout));
    return;
  }
  // The first wait comes after the first frame was shown, or could not be.
  if (!sdl.settled) Settle();
  if (SleepOnX11(static_cast<int>(timeout))) return;
  SDL_Event e;
  sdl.drained = false;
  if (SDL_WaitEventTimeout(&e, static_cast<int>(timeout))) Dispatch(e);
  ProcessEvents();
}

}  // namespace host
}  // namespace kit
