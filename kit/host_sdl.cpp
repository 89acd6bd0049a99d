// The real host: one SDL window the kit draws into, and SDL's event queue
// translated into the kit's key codes.
//
// Frames go the cheapest way the window allows: straight into the window's
// own surface when its pixels are 0xRRGGBB and the picture is not scaled;
// through a copy of the canvas that is converted or scaled into that surface,
// or into X11 images when SDL has no surface for the screen's depth; through
// an SDL renderer only when neither exists (or SKARVEL_RENDERER=1 asks for
// it). A window larger than the picture shows it scaled up by whole pixels,
// one smaller shows it filtered down; either way centred on black.
#include <SDL.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host.h"
#include "internal.h"
#include "kit.h"
// Last: Xlib's macros (None, Bool, Status...) must not reach the kit's headers.
#include <SDL_syswm.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <csignal>

namespace kit {
namespace {

enum class Path { Direct, Composed, XImage, Renderer };

// Where the 800x600 picture lies in the window: scale is the whole-number
// factor it is enlarged by, or 0 when it is shrunk to w x h.
struct Layout {
  int x, y, w, h;
  int scale;
};

// How a 0xRRGGBB pixel is written in the window's own format: the parts of
// each channel's value, or as it is.
struct Packing {
  int bytes;  // per pixel: 2 or 4
  bool identity;
  uint32_t r[256], g[256], b[256];
};

// Per destination pixel along one axis, when shrinking: the source pixels it
// covers and their weights, out of 256.
struct Taps {
  std::vector<int> first, count;
  std::vector<int> weights;  // count[i] of them for pixel i, in order
  std::vector<int> start;    // index into weights for pixel i
};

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
};
#endif

// Every scancode's kit code while it is down, plus one (0: none), so a key is
// released as what it pressed even if the layout changed in between.
constexpr int SWALLOWED = -1;  // a key the host keeps for itself

struct Host {
  SDL_Window* window;
  Path path;
  SDL_Surface* surface;  // the window's own, on the Direct and Composed paths
  SDL_Renderer* renderer;
  SDL_Texture* texture;
  std::vector<uint32_t> canvas;  // the frame, when not drawn in the window itself
  std::vector<uint8_t> image;    // the X11 image's pixels
  int imagePitch;
  Layout layout;
  Packing packing;
  Taps tapsX, tapsY;
  bool renew;        // the window changed size: a new surface and layout
  bool wholeWindow;  // the next present shows every pixel, bars included
  bool fullscreen;
  bool pathSaid, shrinkSaid;
  int pressed[SDL_NUM_SCANCODES];
  int64_t lastPumpMs;
  int64_t lastChoreMs;  // when SDL last had a pump with nothing to report
  bool drained;         // SDL's queue is empty: nothing pumped or queued since
#ifdef SDL_VIDEO_DRIVER_X11
  X11 x11;
#endif
};

Host state = {};

// --- Key codes ---

int LetterOrDigit(SDL_Keycode sym) {
  if (sym >= SDLK_a && sym <= SDLK_z) return 'A' + (sym - SDLK_a);
  if (sym >= SDLK_0 && sym <= SDLK_9) return '0' + (sym - SDLK_0);
  return -1;
}

int OtherKey(SDL_Keycode sym) {
  static constexpr std::pair<SDL_Keycode, int> KEYS[] = {
      {SDLK_BACKSPACE, 8},       {SDLK_TAB, 9},
      {SDLK_RETURN, KEY_ENTER},  {SDLK_KP_ENTER, KEY_ENTER},
      {SDLK_ESCAPE, KEY_ESCAPE}, {SDLK_SPACE, KEY_SPACE},
      {SDLK_LEFT, 37},           {SDLK_UP, 38},
      {SDLK_RIGHT, 39},          {SDLK_DOWN, 40}};
  for (auto [key, code] : KEYS)
    if (key == sym) return code;
  if (sym >= SDLK_F1 && sym <= SDLK_F12) return 112 + (sym - SDLK_F1);
  return -1;
}

// The letter or digit printed at this position on a US keyboard.
int ByPosition(SDL_Scancode sc) {
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return 'A' + (sc - SDL_SCANCODE_A);
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return '1' + (sc - SDL_SCANCODE_1);
  if (sc == SDL_SCANCODE_0) return '0';
  return -1;
}

// Letters and digits follow the layout, as the game's key labels do. A key
// whose symbol is not ASCII (Cyrillic, Greek) falls back to its position, so
// the game stays playable there; a Latin layout's punctuation keys do not,
// or they would alias the letter some other key already produces.
int KeyCode(SDL_Keycode sym, SDL_Scancode sc) {
  int code = LetterOrDigit(sym);
  if (code < 0) code = OtherKey(sym);
  bool nonAscii = sym >= 0x80 || (sym & SDLK_SCANCODE_MASK) != 0;
  if (code < 0 && nonAscii) code = ByPosition(sc);
  return code >= 0 && code < KEY_COUNT ? code : -1;
}

void MarkDown(SDL_Scancode sc, bool* down) {
  int code = KeyCode(SDL_GetKeyFromScancode(sc), sc);
  if (code >= 0) down[code] = true;
}

// --- Keys held since before the window had the keyboard ---
// SDL on X11 reconciles only modifier keys when focus returns, so a letter
// held meanwhile is missing from SDL_GetKeyboardState; the X server knows.

#ifdef SDL_VIDEO_DRIVER_X11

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

void MarkHeldOnX11(bool* down) {
  if (!state.x11.QueryKeymap) return;
  char bits[32];
  state.x11.QueryKeymap(state.x11.display, bits);
  for (int keycode = 8; keycode < 256; ++keycode) {
    if (!(bits[keycode / 8] & (1 << (keycode % 8)))) continue;
    SDL_Scancode sc = FromInputCode(keycode - 8);
    if (sc != SDL_SCANCODE_UNKNOWN) MarkDown(sc, down);
  }
}
#else
void MarkHeldOnX11(bool*) {}
#endif

// Kit keys physically down now.
void PhysicallyDown(bool* down) {
  std::fill(down, down + KEY_COUNT, false);
  int count = 0;
  const Uint8* state = SDL_GetKeyboardState(&count);
  for (int i = 0; i < count; ++i)
    if (state[i]) MarkDown(static_cast<SDL_Scancode>(i), down);
  MarkHeldOnX11(down);
}

// --- Where the picture goes ---

Layout LayoutFor(int width, int height) {
  Layout l{};
  if (width >= CANVAS_WIDTH && height >= CANVAS_HEIGHT) {
    l.scale = std::min(width / CANVAS_WIDTH, height / CANVAS_HEIGHT);
    l.w = CANVAS_WIDTH * l.scale;
    l.h = CANVAS_HEIGHT * l.scale;
  } else {
    double s = std::min(double(width) / CANVAS_WIDTH, double(height) / CANVAS_HEIGHT);
    l.w = std::max(1, static_cast<int>(std::lround(CANVAS_WIDTH * s)));
    l.h = std::max(1, static_cast<int>(std::lround(CANVAS_HEIGHT * s)));
  }
  l.x = std::max(0, (width - l.w) / 2);
  l.y = std::max(0, (height - l.h) / 2);
  return l;
}

uint32_t ChannelPart(int value, uint32_t mask) {
  if (!mask) return 0;
  int shift = std::countr_zero(mask), bits = std::popcount(mask);
  uint32_t v = static_cast<uint32_t>(value);
  // Widening repeats the top bits, so white stays all ones.
  uint32_t scaled = bits >= 8 ? (v << (bits - 8)) | (v >> (16 - bits)) : v >> (8 - bits);
  return scaled << shift;
}

// False for a format the kit cannot write (not 16 or 32 bits a pixel).
bool MakePacking(int bytes, uint32_t rmask, uint32_t gmask, uint32_t bmask, Packing* p) {
  if ((bytes != 2 && bytes != 4) || !rmask || !gmask || !bmask) return false;
  p->bytes = bytes;
  p->identity = bytes == 4 && rmask == 0xFF0000 && gmask == 0xFF00 && bmask == 0xFF;
  for (int v = 0; v < 256; ++v) {
    p->r[v] = ChannelPart(v, rmask);
    p->g[v] = ChannelPart(v, gmask);
    p->b[v] = ChannelPart(v, bmask);
  }
  return true;
}

bool PackingOf(Uint32 format, Packing* p) {
  int bpp = 0;
  Uint32 r = 0, g = 0, b = 0, a = 0;
  if (!SDL_PixelFormatEnumToMasks(format, &bpp, &r, &g, &b, &a)) return false;
  return MakePacking(SDL_BYTESPERPIXEL(format), r, g, b, p);
}

uint32_t Pack(const Packing& p, uint32_t rgb) {
  if (p.identity) return rgb;
  return p.r[rgb >> 16 & 0xFF] | p.g[rgb >> 8 & 0xFF] | p.b[rgb & 0xFF];
}

// Area weights for shrinking n source pixels to m: each destination pixel
// averages the stretch of source it covers.
Taps TapsFor(int n, int m) {
  Taps t;
  double step = double(n) / m;
  for (int d = 0; d < m; ++d) {
    double a = d * step, b = std::min(double(n), (d + 1) * step);
    int i0 = static_cast<int>(a), i1 = std::min(n, static_cast<int>(std::ceil(b)));
    t.first.push_back(i0);
    t.count.push_back(i1 - i0);
    t.start.push_back(static_cast<int>(t.weights.size()));
    int sum = 0;
    for (int i = i0; i < i1; ++i) {
      double cover = std::min(b, i + 1.0) - std::max(a, double(i));
      int w = static_cast<int>(std::lround(256 * cover / (b - a)));
      if (i == i1 - 1) w = 256 - sum;  // the weights add up exactly
      t.weights.push_back(w);
      sum += w;
    }
  }
  return t;
}

// Memory rows the picture is written to.
struct Dest {
  uint8_t* pixels;
  int pitch;  // bytes
};

template <typename T>
T* DestRow(Dest d, int y) {
  return reinterpret_cast<T*>(d.pixels + static_cast<std::ptrdiff_t>(y) * d.pitch);
}

const uint32_t* CanvasRow(int y) {
  return state.canvas.data() + static_cast<std::ptrdiff_t>(y) * CANVAS_WIDTH;
}

// Each canvas pixel of b becomes a scale x scale block: copied, never blended.
template <typename T>
SDL_Rect Enlarge(const host::Box& b, Dest d) {
  const Layout& l = state.layout;
  const int k = l.scale;
  for (int y = b.y; y < b.y + b.h; ++y) {
    const uint32_t* src = CanvasRow(y) + b.x;
    T* row = DestRow<T>(d, l.y + y * k) + l.x + b.x * k;
    for (int i = 0; i < b.w; ++i) {
      T v = static_cast<T>(Pack(state.packing, src[i]));
      for (int j = 0; j < k; ++j) row[i * k + j] = v;
    }
    for (int r = 1; r < k; ++r)
      std::memcpy(DestRow<T>(d, l.y + y * k + r) + l.x + b.x * k, row, b.w * k * sizeof(T));
  }
  return {l.x + b.x * k, l.y + b.y * k, b.w * k, b.h * k};
}

// The picture's pixels over b, each the weighted mean of the canvas pixels it covers.
template <typename T>
SDL_Rect Shrink(const host::Box& b, Dest d) {
  const Layout& l = state.layout;
  const Taps &tx = state.tapsX, &ty = state.tapsY;
  int x0 = b.x * l.w / CANVAS_WIDTH, x1 = ((b.x + b.w) * l.w + CANVAS_WIDTH - 1) / CANVAS_WIDTH;
  int y0 = b.y * l.h / CANVAS_HEIGHT, y1 = ((b.y + b.h) * l.h + CANVAS_HEIGHT - 1) / CANVAS_HEIGHT;
  x1 = std::min(x1, l.w);
  y1 = std::min(y1, l.h);
  for (int y = y0; y < y1; ++y) {
    T* row = DestRow<T>(d, l.y + y) + l.x;
    for (int x = x0; x < x1; ++x) {
      uint32_t r = 0, g = 0, bl = 0;
      for (int j = 0; j < ty.count[y]; ++j) {
        const uint32_t* src = CanvasRow(ty.first[y] + j);
        uint32_t wy = ty.weights[ty.start[y] + j];
        for (int i = 0; i < tx.count[x]; ++i) {
          uint32_t w = wy * tx.weights[tx.start[x] + i], p = src[tx.first[x] + i];
          r += w * (p >> 16 & 0xFF);
          g += w * (p >> 8 & 0xFF);
          bl += w * (p & 0xFF);
        }
      }
      uint32_t rgb = (r + 32768) >> 16 << 16 | (g + 32768) >> 16 << 8 | (bl + 32768) >> 16;
      row[x] = static_cast<T>(Pack(state.packing, rgb));
    }
  }
  return {l.x + x0, l.y + y0, x1 - x0, y1 - y0};
}

// Writes the canvas's box b into the window's memory; returns where it went.
SDL_Rect Compose(const host::Box& b, Dest d) {
  bool wide = state.packing.bytes == 4;
  if (state.layout.scale > 0) return wide ? Enlarge<uint32_t>(b, d) : Enlarge<uint16_t>(b, d);
  return wide ? Shrink<uint32_t>(b, d) : Shrink<uint16_t>(b, d);
}

void Say(const std::string& line) {
  detail::Note(line);
}

void SayPath(const std::string& how) {
  if (state.pathSaid) return;
  state.pathSaid = true;
  Say(how);
}

// --- Presenting through an SDL renderer ---

bool MakeRenderer() {
  // Software first: under no GPU, Mesa's OpenGL costs many times what it does.
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  state.renderer = SDL_CreateRenderer(state.window, -1, 0);
  if (!state.renderer) return false;
  Uint32 format = SDL_GetWindowPixelFormat(state.window);
  if (!PackingOf(format, &state.packing)) {
    format = SDL_PIXELFORMAT_RGB888;
    PackingOf(format, &state.packing);
  }
  state.texture = SDL_CreateTexture(state.renderer, format, SDL_TEXTUREACCESS_STREAMING,
                                    CANVAS_WIDTH, CANVAS_HEIGHT);
  if (!state.texture) return false;
  SDL_SetTextureBlendMode(state.texture, SDL_BLENDMODE_NONE);
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(state.renderer, &info);
  SayPath(std::string("presenting through SDL's ") + info.name + " renderer, in " +
          SDL_GetPixelFormatName(format));
  state.path = Path::Renderer;
  return true;
}

void ShowThroughRenderer(const host::Box* changed, int count) {
  const Layout& l = state.layout;
  for (int i = 0; i < count; ++i) {
    const host::Box& b = changed[i];
    SDL_Rect r{b.x, b.y, b.w, b.h};
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(state.texture, &r, &pixels, &pitch) != 0) continue;
    // The texture is the canvas's size: the renderer does any scaling.
    Dest d{static_cast<uint8_t*>(pixels), pitch};
    for (int y = 0; y < b.h; ++y) {
      const uint32_t* src = CanvasRow(b.y + y) + b.x;
      if (state.packing.bytes == 4) {
        uint32_t* row = DestRow<uint32_t>(d, y);
        for (int x = 0; x < b.w; ++x) row[x] = Pack(state.packing, src[x]);
      } else {
        uint16_t* row = DestRow<uint16_t>(d, y);
        for (int x = 0; x < b.w; ++x) row[x] = static_cast<uint16_t>(Pack(state.packing, src[x]));
      }
    }
    SDL_UnlockTexture(state.texture);
  }
  SDL_SetTextureScaleMode(state.texture, l.scale > 0 ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
  SDL_SetRenderDrawColor(state.renderer, 0, 0, 0, 255);
  SDL_RenderClear(state.renderer);
  SDL_Rect to{l.x, l.y, l.w, l.h};
  SDL_RenderCopy(state.renderer, state.texture, nullptr, &to);
  SDL_RenderPresent(state.renderer);
}

// --- Presenting through X11 images ---
// SDL 2.26 knows no pixel format for a 30-bit screen and so gives its
// windows no surface; Xlib still takes images of any depth.

#ifdef SDL_VIDEO_DRIVER_X11
template <typename F>
bool Load(F* fn, const char* name) {
  *fn = reinterpret_cast<F>(SDL_LoadFunction(state.x11.library, name));
  return *fn != nullptr;
}

void FindX11() {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(state.window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  X11& x = state.x11;
  x.library = SDL_LoadObject("libX11.so.6");
  if (!x.library) return;
  x.display = info.info.x11.display;
  x.window = info.info.x11.window;
  Load(&x.QueryKeymap, "XQueryKeymap");
  if (!Load(&x.Pending, "XPending") || !Load(&x.ConnectionFd, "XConnectionNumber"))
    x.Pending = nullptr;
}

bool X11ImagesWork() {
  X11& x = state.x11;
  return x.library && Load(&x.GetWindowAttributes, "XGetWindowAttributes") &&
         Load(&x.CreateImage, "XCreateImage") && Load(&x.CreateGC, "XCreateGC") &&
         Load(&x.FreeGC, "XFreeGC") && Load(&x.PutImage, "XPutImage") && Load(&x.Flush, "XFlush");
}

void DropImage() {
  X11& x = state.x11;
  if (x.image) {
    x.image->data = nullptr;  // state.image owns the pixels
    x.image->f.destroy_image(x.image);
  }
  x.image = nullptr;
  state.image.clear();
}

// An image the window's size, in its visual's format; false when there is none.
bool MakeImage() {
  X11& x = state.x11;
  DropImage();
  XWindowAttributes a;
  if (!x.GetWindowAttributes(x.display, x.window, &a)) return false;
  x.image =
      x.CreateImage(x.display, a.visual, a.depth, ZPixmap, 0, nullptr, a.width, a.height, 32, 0);
  if (!x.image || !MakePacking(x.image->bits_per_pixel / 8, x.image->red_mask, x.image->green_mask,
                               x.image->blue_mask, &state.packing)) {
    DropImage();
    return false;
  }
  state.imagePitch = x.image->bytes_per_line;
  state.image.assign(static_cast<size_t>(state.imagePitch) * a.height, 0);
  x.image->data = reinterpret_cast<char*>(state.image.data());
  if (!x.gc) x.gc = x.CreateGC(x.display, x.window, 0, nullptr);
  state.layout = LayoutFor(a.width, a.height);
  return true;
}

bool UseX11Images() {
  if (!X11ImagesWork() || !MakeImage()) return false;
  state.path = Path::XImage;
  SayPath("the window has no SDL surface at this screen depth (" +
          std::to_string(state.x11.image->depth) + " bits); presenting through X11 images");
  return true;
}

void ShowThroughX11(const host::Box* changed, int count) {
  X11& x = state.x11;
  Dest d{state.image.data(), state.imagePitch};
  if (state.wholeWindow) {
    host::Box all{0, 0, CANVAS_WIDTH, CANVAS_HEIGHT};
    Compose(all, d);
    x.PutImage(x.display, x.window, x.gc, x.image, 0, 0, 0, 0, x.image->width, x.image->height);
  } else {
    for (int i = 0; i < count; ++i) {
      SDL_Rect r = Compose(changed[i], d);
      x.PutImage(x.display, x.window, x.gc, x.image, r.x, r.y, r.x, r.y, r.w, r.h);
    }
  }
  x.Flush(x.display);
}

void ForgetX11() {
  X11& x = state.x11;
  if (x.gc) x.FreeGC(x.display, x.gc);
  DropImage();
  if (x.library) SDL_UnloadObject(x.library);
}
#else
void FindX11() {}
bool UseX11Images() {
  return false;
}
void ShowThroughX11(const host::Box*, int) {}
void ForgetX11() {}
#endif

// --- Presenting through the window's own surface ---

bool UseSurface() {
  state.surface = SDL_GetWindowSurface(state.window);
  if (!state.surface) return false;
  const SDL_PixelFormat* f = state.surface->format;
  if (!MakePacking(f->BytesPerPixel, f->Rmask, f->Gmask, f->Bmask, &state.packing)) return false;
  state.layout = LayoutFor(state.surface->w, state.surface->h);
  bool direct = state.packing.identity && state.layout.scale == 1;
  state.path = direct ? Path::Direct : Path::Composed;
  if (!state.packing.identity)
    SayPath(std::string("the window's pixels are ") + SDL_GetPixelFormatName(f->format) +
            "; each frame's changes are converted to it");
  SDL_FillRect(state.surface, nullptr, 0);
  return true;
}

void ShowThroughSurface(const host::Box* changed, int count) {
  SDL_Rect rects[detail::MAX_BOXES];
  if (state.path == Path::Composed) {
    Dest d{static_cast<uint8_t*>(state.surface->pixels), state.surface->pitch};
    for (int i = 0; i < count; ++i) rects[i] = Compose(changed[i], d);
  } else {
    const Layout& l = state.layout;
    for (int i = 0; i < count; ++i)
      rects[i] = {l.x + changed[i].x, l.y + changed[i].y, changed[i].w, changed[i].h};
  }
  if (state.wholeWindow)
    SDL_UpdateWindowSurface(state.window);
  else
    SDL_UpdateWindowSurfaceRects(state.window, rects, count);
}

// The window has a new size: new memory and a new layout, shown whole.
void Renew() {
  state.renew = false;
  state.drained = false;
  state.wholeWindow = true;
  if (state.path == Path::Renderer) {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(state.renderer, &w, &h);
    state.layout = LayoutFor(w, h);
  } else if (state.path == Path::XImage) {
#ifdef SDL_VIDEO_DRIVER_X11
    if (!MakeImage()) state.path = Path::Direct;  // and presents nothing
#endif
  } else if (!UseSurface()) {
    state.surface = nullptr;
  }
  if (state.layout.scale == 0) {
    state.tapsX = TapsFor(CANVAS_WIDTH, state.layout.w);
    state.tapsY = TapsFor(CANVAS_HEIGHT, state.layout.h);
  }
  events::OnExposed();
}

// The first way that works, cheapest first.
bool ChoosePath() {
  const char* forced = SDL_getenv("SKARVEL_RENDERER");
  bool renderer = forced && std::strcmp(forced, "1") == 0;
  if (!renderer && UseSurface()) return true;
  state.surface = nullptr;
  if (!renderer && UseX11Images()) return true;
  if (!MakeRenderer()) return false;
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(state.renderer, &w, &h);
  state.layout = LayoutFor(w, h);
  return true;
}

// --- Events ---

void ToggleFullscreen() {
  state.fullscreen = !state.fullscreen;
  SDL_SetWindowFullscreen(state.window, state.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

// F11 and Alt+Enter belong to the window, not to the game.
bool IsToggleKey(const SDL_Keysym& k) {
  bool enter = k.sym == SDLK_RETURN || k.sym == SDLK_KP_ENTER;
  return k.sym == SDLK_F11 || (enter && (k.mod & KMOD_ALT));
}

void OnKeyDown(const SDL_KeyboardEvent& e) {
  int& pressed = state.pressed[e.keysym.scancode];
  if (IsToggleKey(e.keysym) || pressed == SWALLOWED) {
    if (!e.repeat && pressed != SWALLOWED) ToggleFullscreen();
    pressed = SWALLOWED;
    return;
  }
  if (e.repeat && pressed > 0) {
    events::OnKeyPress(pressed - 1, true);
    return;
  }
  int code = KeyCode(e.keysym.sym, e.keysym.scancode);
  // A press whose release never came, under another layout: let that go first.
  if (pressed > 0 && pressed - 1 != code) events::OnKeyRelease(pressed - 1);
  pressed = code + 1;
  if (code >= 0) events::OnKeyPress(code, e.repeat != 0);
}

void OnKeyUp(const SDL_KeyboardEvent& e) {
  int& pressed = state.pressed[e.keysym.scancode];
  int code = pressed > 0 ? pressed - 1 : KeyCode(e.keysym.sym, e.keysym.scancode);
  bool swallowed = pressed == SWALLOWED;
  pressed = 0;
  if (code >= 0 && !swallowed) events::OnKeyRelease(code);
}

// SDL takes a broken connection to the compositor for a request to quit; to
// the player it is the display going away, as when an X server dies.
void ExitIfDisplayLost() {
#ifdef SDL_VIDEO_DRIVER_WAYLAND
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(state.window, &info) || info.subsystem != SDL_SYSWM_WAYLAND) return;
  void* library = SDL_LoadObject("libwayland-client.so.0");
  if (!library) return;
  auto getError =
      reinterpret_cast<int (*)(wl_display*)>(SDL_LoadFunction(library, "wl_display_get_error"));
  int error = getError ? getError(info.info.wl.display) : 0;
  SDL_UnloadObject(library);
  if (!error) return;
  const char* name = SDL_getenv("WAYLAND_DISPLAY");
  Say(std::string("lost the display WAYLAND_DISPLAY=") + (name && *name ? name : "wayland-0") +
      ": " + std::strerror(error));
  std::_Exit(1);
#endif
}

void OnWindowEvent(const SDL_WindowEvent& e) {
  switch (e.event) {
    case SDL_WINDOWEVENT_CLOSE:
      events::OnCloseRequest();
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
    case SDL_WINDOWEVENT_FOCUS_LOST: {
      // A key held across the change comes back as a fresh press; the kit
      // ignores those for keys listed here.
      bool down[KEY_COUNT];
      PhysicallyDown(down);
      events::OnFocusChange(down);
      break;
    }
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      Renew();
      break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_SHOWN:
      state.wholeWindow = true;
      events::OnExposed();
      break;
    default:
      break;
  }
}

void Dispatch(const SDL_Event& e) {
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
    default:
      break;
  }
}

// --- Waiting ---
// SDL's own wait pumps the window system two or three times around every
// sleep, which an idle game pays fifty times a second. On X11 the kit sleeps
// on the connection itself and pumps only when something came, or now and
// then for SDL's chores (the screen saver, a signal turned into a quit).

constexpr int64_t CHORE_MS = 250;

#ifdef SDL_VIDEO_DRIVER_X11
// False when the X11 wait is not to be had; otherwise slept until the
// deadline or an event, and processed what came.
bool SleepOnX11(int timeoutMs) {
  X11& x = state.x11;
  if (!x.Pending) return false;
  SDL_Event e;
  bool held =
      !state.drained && SDL_PeepEvents(&e, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0;
  // XPending sends what is still buffered and reads what already came.
  bool came = held || x.Pending(x.display) > 0;
  if (!came) {
    pollfd fd{x.ConnectionFd(x.display), POLLIN, 0};
    came = poll(&fd, 1, timeoutMs) != 0;  // readable, or a signal
  }
  int64_t now = host::NowMs();
  if (!came && now - state.lastChoreMs < CHORE_MS) {
    state.lastPumpMs = now;  // nothing came: a pump would find nothing
    return true;
  }
  state.lastPumpMs = INT64_MIN;
  host::ProcessEvents();
  return true;
}
#else
bool SleepOnX11(int) {
  return false;
}
#endif

// --- Opening ---

std::string OneLine(std::string s) {
  for (char& c : s)
    if (c == '\n' || c == '\r') c = ' ';
  return s;
}

bool Fail(const char* what, std::string* error) {
  if (error) *error = OneLine(std::string(what) + ": " + SDL_GetError());
  host::CloseWindow();
  return false;
}

// True when SDL_VIDEODRIVER (a comma-separated list) names driver.
bool DriverAsked(const char* driver) {
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  if (!asked) return false;
  std::string list = std::string(",") + asked + ",";
  for (char& c : list) c = static_cast<char>(SDL_tolower(c));
  return list.find(std::string(",") + driver + ",") != std::string::npos;
}

// refusal: what the X server answered when it would not take the game.
std::string WhyNoDisplay(const std::string& refusal) {
  const char* x11 = SDL_getenv("DISPLAY");
  const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
  if (x11 && *x11 && !refusal.empty())
    return std::string("the X server at DISPLAY=") + x11 + " refused the connection: " + refusal;
  if (x11 && *x11) return std::string("no display: cannot reach DISPLAY=") + x11;
  if (wayland && *wayland)
    return std::string("no display: cannot reach WAYLAND_DISPLAY=") + wayland;
  return "no display: neither DISPLAY nor WAYLAND_DISPLAY is set";
}

// SDL's fallback to an invisible window when there is no display, unless asked for.
bool InvisibleFallback(const char* driver) {
  for (const char* invisible : {"offscreen", "dummy", "evdev"})
    if (std::strcmp(driver, invisible) == 0 && !DriverAsked(invisible)) return true;
  return false;
}

// A game nobody can see is worse than an error.
bool RefuseInvisibleDriver(const std::string& refusal, std::string* error) {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver) return Fail("no video driver", error);
  if (!InvisibleFallback(driver)) return true;
  if (error) *error = OneLine(WhyNoDisplay(refusal));
  host::CloseWindow();
  return false;
}

// Without an absolute XDG_RUNTIME_DIR, libwayland cannot look for a socket
// and says so on stderr. Skipping SDL's Wayland probe then loses nothing and
// keeps a failure to one line.
void SkipHopelessWayland() {
  const char* runtime = SDL_getenv("XDG_RUNTIME_DIR");
  const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
  if (SDL_getenv("SDL_VIDEODRIVER") || (runtime && runtime[0] == '/') ||
      (wayland && wayland[0] == '/'))
    return;
  std::string others;
  for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
    const char* driver = SDL_GetVideoDriver(i);
    if (std::strcmp(driver, "wayland") == 0) continue;
    if (!others.empty()) others += ',';
    others += driver;
  }
  SDL_SetHint(SDL_HINT_VIDEODRIVER, others.c_str());
}

void SetHints() {
  // Ctrl+C and SIGTERM end the game at once in every phase: SDL's handlers
  // only queue a quit, which nobody reads while the X server is connecting,
  // or frozen.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // A windowed game has no reason to switch the desktop's compositing off.
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  // The window's own surface, not one SDL would back with an OpenGL texture:
  // without a GPU, as under Xvfb, Mesa's software OpenGL costs many times
  // more. Normal priority: SDL_FRAMEBUFFER_ACCELERATION in the environment
  // still chooses otherwise.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SkipHopelessWayland();
  // Xlib's input method reads the locale's whole table of compose sequences
  // when SDL opens it, twice: two thirds of SDL's start-up, for text input
  // the game never takes. Without the table no dead key swallows a press.
  setenv("XCOMPOSEFILE", "/dev/null", 0);
}

// The window's size and place: 800x600 centred, or as much as the desktop's
// usable area holds, centred in it.
SDL_Rect Placement(int width, int height) {
  SDL_Rect usable{};
  SDL_Rect place{SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0) return place;
  if (usable.w >= width && usable.h >= height) return place;
  place.w = std::min(width, usable.w);
  place.h = std::min(height, usable.h);
  place.x = usable.x + (usable.w - place.w) / 2;
  place.y = usable.y + (usable.h - place.h) / 2;
  Layout l = LayoutFor(place.w, place.h);
  Say("the screen's usable area is " + std::to_string(usable.w) + "x" + std::to_string(usable.h) +
      ", smaller than the " + std::to_string(width) + "x" + std::to_string(height) +
      " window; the picture is shown scaled down to " + std::to_string(l.w) + "x" +
      std::to_string(l.h));
  return place;
}

// --- Starting up where the desktop is hostile ---

// Launchers and service managers may start the game with 0, 1 or 2 closed;
// the X connection would then become fd 2 and take the notes. Done before
// main, so nothing opened later can land there.
bool OpenStandardFds() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    int got = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (got > 2) close(got);
    if (got == fd) fcntl(fd, F_SETFD, 0);
  }
  // A stderr whose reader has gone must not end the game.
  std::signal(SIGPIPE, SIG_IGN);
  return true;
}

[[maybe_unused]] const bool standardFdsOpen = OpenStandardFds();

// A memory file standing in for fd 2 while SDL connects: libxcb writes an X
// server's refusal ("Authorization required...", "Maximum number of clients
// reached") straight there.
struct Catch {
  int saved = -1, file = -1;
};

Catch CatchStderr() {
  Catch c;
  c.file = memfd_create("skarvel-stderr", MFD_CLOEXEC);
  if (c.file >= 0) c.saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (c.saved < 0 || dup2(c.file, STDERR_FILENO) < 0) {
    if (c.saved >= 0) close(c.saved);
    if (c.file >= 0) close(c.file);
    return {};
  }
  return c;
}

// fd 2 back as it was; the lines written meanwhile.
std::vector<std::string> ReleaseStderr(Catch c) {
  std::vector<std::string> lines;
  if (c.file < 0) return lines;
  dup2(c.saved, STDERR_FILENO);
  close(c.saved);
  char text[2048];
  ssize_t n = pread(c.file, text, sizeof text, 0);
  close(c.file);
  std::string line;
  for (ssize_t i = 0; i <= n; ++i) {
    if (i < n && text[i] != '\n' && text[i] != '\r') {
      line += text[i];
    } else if (!line.empty()) {
      lines.push_back(line);
      line.clear();
    }
  }
  return lines;
}

// SDL_Init of the video; refusal is set to the X server's reason when it
// turned the game away. With every RANDR output switched off SDL finds no
// display, though the screen itself works: then it is asked again without
// RANDR, to open on the screen's own size.
bool StartSdl(std::string* refusal, std::string* error) {
  Catch c = CatchStderr();
  bool started = SDL_Init(SDL_INIT_VIDEO) == 0;
  std::string why = started ? "" : SDL_GetError();
  if (!started && !SDL_GetHint(SDL_HINT_VIDEO_X11_XRANDR)) {
    SDL_SetHint(SDL_HINT_VIDEO_X11_XRANDR, "0");
    started = SDL_Init(SDL_INIT_VIDEO) == 0;
  }
  std::vector<std::string> caught = ReleaseStderr(c);
  bool reached = started && !InvisibleFallback(SDL_GetCurrentVideoDriver());
  if (!reached && !caught.empty()) {
    *refusal = caught.front();
  } else {
    for (const std::string& line : caught) Say(line);
  }
  if (started) return true;
  if (error)
    *error = OneLine(refusal->empty() ? "SDL_Init failed: " + why : WhyNoDisplay(*refusal));
  host::CloseWindow();
  return false;
}

}  // namespace

namespace host {

bool OpenWindow(const std::string& title, int width, int height, std::string* error) {
  if (state.window) return true;
  SetHints();
  std::string refusal;
  if (!StartSdl(&refusal, error)) return false;
  if (!RefuseInvisibleDriver(refusal, error)) return false;
  SDL_Rect place = Placement(width, height);
  // Fixed in size, with no maximise button: only F11 or Alt+Enter, or a
  // window manager that insists, gives it another size, and the picture is
  // scaled to whatever size it is given.
  state.window =
      SDL_CreateWindow(title.c_str(), place.x, place.y, place.w, place.h, SDL_WINDOW_SHOWN);
  if (!state.window) return Fail("SDL_CreateWindow failed", error);
  FindX11();
  if (!ChoosePath()) return Fail("no way to present to the window", error);
  Renew();
  SDL_RaiseWindow(state.window);
  SDL_SetWindowInputFocus(state.window);
  SDL_DisableScreenSaver();
  // Keys are read as keys; an input method would only hold them back.
  SDL_StopTextInput();
  return true;
}

uint32_t* BeginFrame(int* pitch) {
  if (state.renew) Renew();
  if (state.path == Path::Direct) {
    if (!state.surface) return nullptr;
    *pitch = state.surface->pitch / static_cast<int>(sizeof(uint32_t));
    return static_cast<uint32_t*>(state.surface->pixels) + state.layout.y * *pitch + state.layout.x;
  }
  if (state.path == Path::Composed && !state.surface) return nullptr;
  if (state.canvas.empty()) state.canvas.assign(CANVAS_WIDTH * CANVAS_HEIGHT, 0xFF000000);
  *pitch = CANVAS_WIDTH;
  return state.canvas.data();
}

void ShowFrame(const Box* changed, int count) {
  switch (state.path) {
    case Path::Direct:
    case Path::Composed:
      if (state.surface) ShowThroughSurface(changed, count);
      break;
    case Path::XImage:
      ShowThroughX11(changed, count);
      break;
    case Path::Renderer:
      ShowThroughRenderer(changed, count);
      break;
  }
  state.wholeWindow = false;
}

void CloseWindow() {
  ForgetX11();
  if (state.texture) SDL_DestroyTexture(state.texture);
  if (state.renderer) SDL_DestroyRenderer(state.renderer);
  if (state.window) SDL_DestroyWindow(state.window);
  state = {};
  SDL_Quit();
}

// Not SDL's tick count: SDL_Quit restarts that from zero.
int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A frame asks for the keys dozens of times within a millisecond; asking the
// window system once a millisecond hears every event as soon as it matters.
void ProcessEvents() {
  if (!state.window) return;
  int64_t now = NowMs();
  if (now != state.lastPumpMs) {
    SDL_PumpEvents();
    state.lastPumpMs = now;
    state.lastChoreMs = now;
    state.drained = false;
  }
  // Only a pump, or a call made while dispatching, puts events in SDL's queue.
  if (state.drained) return;
  SDL_Event e;
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) Dispatch(e);
  state.drained = true;
}

void WaitEvents(int64_t deadlineMs) {
  // At least 1 ms, so a caller looping on a deadline just passed still sleeps.
  int64_t timeout = std::clamp<int64_t>(deadlineMs - NowMs(), 1, INT_MAX);
  if (!state.window) {
    std::this_thread::sleep_for(std::chrono::milliseconds(timeout));
    return;
  }
  if (SleepOnX11(static_cast<int>(timeout))) return;
  SDL_Event e;
  state.drained = false;
  if (SDL_WaitEventTimeout(&e, static_cast<int>(timeout))) Dispatch(e);
  ProcessEvents();
}

}  // namespace host
}  // namespace kit
