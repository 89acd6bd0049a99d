// The real host: one SDL window, a streaming texture the canvas is copied
// into, and SDL's event queue translated into the kit's key codes.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <thread>
#include <utility>

#include "host.h"
#include "kit.h"
// Last: Xlib's macros (None, Bool, Status...) must not reach the kit's headers.
#include <SDL_syswm.h>

namespace kit {
namespace {

SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;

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
using QueryKeymapFn = int (*)(Display*, char*);
void* x11Library = nullptr;  // loaded only while the window is on an X display
Display* x11Display = nullptr;
QueryKeymapFn queryKeymap = nullptr;

void FindX11() {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  x11Library = SDL_LoadObject("libX11.so.6");
  if (!x11Library) return;
  queryKeymap = reinterpret_cast<QueryKeymapFn>(SDL_LoadFunction(x11Library, "XQueryKeymap"));
  x11Display = info.info.x11.display;
}

void ForgetX11() {
  if (x11Library) SDL_UnloadObject(x11Library);
  x11Library = nullptr;
  x11Display = nullptr;
  queryKeymap = nullptr;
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

void MarkHeldOnX11(bool* down) {
  if (!queryKeymap) return;
  char bits[32];
  queryKeymap(x11Display, bits);
  for (int keycode = 8; keycode < 256; ++keycode) {
    if (!(bits[keycode / 8] & (1 << (keycode % 8)))) continue;
    SDL_Scancode sc = FromInputCode(keycode - 8);
    if (sc != SDL_SCANCODE_UNKNOWN) MarkDown(sc, down);
  }
}
#else
void FindX11() {}
void ForgetX11() {}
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

// --- Events ---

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
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_SHOWN:
      events::OnExposed();
      break;
    default:
      break;
  }
}

void Dispatch(const SDL_Event& e) {
  switch (e.type) {
    case SDL_KEYDOWN: {
      int code = KeyCode(e.key.keysym.sym, e.key.keysym.scancode);
      if (code >= 0) events::OnKeyPress(code, e.key.repeat != 0);
      break;
    }
    case SDL_KEYUP: {
      int code = KeyCode(e.key.keysym.sym, e.key.keysym.scancode);
      if (code >= 0) events::OnKeyRelease(code);
      break;
    }
    // Never exit here: the game notices the request at its own pace.
    case SDL_QUIT:
      events::OnCloseRequest();
      break;
    case SDL_WINDOWEVENT:
      OnWindowEvent(e.window);
      break;
    default:
      break;
  }
}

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

std::string WhyNoDisplay() {
  const char* x11 = SDL_getenv("DISPLAY");
  const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
  if (x11 && *x11) return std::string("no display: cannot reach DISPLAY=") + x11;
  if (wayland && *wayland)
    return std::string("no display: cannot reach WAYLAND_DISPLAY=") + wayland;
  return "no display: neither DISPLAY nor WAYLAND_DISPLAY is set";
}

// SDL quietly falls back to an invisible window when there is no display;
// a game nobody can see is worse than an error.
bool RefuseInvisibleDriver(std::string* error) {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver) return Fail("no video driver", error);
  for (const char* invisible : {"offscreen", "dummy", "evdev"}) {
    if (std::strcmp(driver, invisible) == 0 && !DriverAsked(invisible)) {
      if (error) *error = OneLine(WhyNoDisplay());
      host::CloseWindow();
      return false;
    }
  }
  return true;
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
  // A windowed game has no reason to switch the desktop's compositing off.
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  // Without a GPU, as under Xvfb, Mesa's software OpenGL costs many times
  // what SDL's software renderer does; and that renderer would itself
  // present through OpenGL unless the window's own framebuffer is asked for.
  // Normal priority: SDL_RENDER_DRIVER and SDL_FRAMEBUFFER_ACCELERATION in
  // the environment still choose otherwise.
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SkipHopelessWayland();
}

bool MakeTexture(int width, int height, std::string* error) {
  texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                              width, height);
  if (!texture) return Fail("SDL_CreateTexture failed", error);
  // Crisp pixels when a HiDPI output scales the picture up; the canvas is
  // opaque, so blending would only cost time.
  SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
  return true;
}

}  // namespace

namespace host {

bool OpenWindow(const std::string& title, int width, int height, std::string* error) {
  if (window) return true;
  SetHints();
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return Fail("SDL_Init failed", error);
  if (!RefuseInvisibleDriver(error)) return false;
  window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                            height, SDL_WINDOW_SHOWN | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window) return Fail("SDL_CreateWindow failed", error);
  renderer = SDL_CreateRenderer(window, -1, 0);
  if (!renderer) return Fail("SDL_CreateRenderer failed", error);
  if (!MakeTexture(width, height, error)) return false;
  FindX11();
  SDL_RaiseWindow(window);
  SDL_SetWindowInputFocus(window);
  SDL_DisableScreenSaver();
  // Keys are read as keys; an input method would only hold them back.
  SDL_StopTextInput();
  return true;
}

// The kit draws the frame straight into the locked texture, so the picture
// is never copied on its way to the window but by the render copy itself.
uint32_t* BeginFrame(int* pitch) {
  void* pixels = nullptr;
  int pitchBytes = 0;
  if (!texture || SDL_LockTexture(texture, nullptr, &pixels, &pitchBytes) != 0) return nullptr;
  *pitch = pitchBytes / static_cast<int>(sizeof(uint32_t));
  return static_cast<uint32_t*>(pixels);
}

void ShowFrame() {
  SDL_UnlockTexture(texture);
  SDL_RenderCopy(renderer, texture, nullptr, nullptr);
  SDL_RenderPresent(renderer);
}

void CloseWindow() {
  if (texture) SDL_DestroyTexture(texture);
  if (renderer) SDL_DestroyRenderer(renderer);
  if (window) SDL_DestroyWindow(window);
  ForgetX11();
  texture = nullptr;
  renderer = nullptr;
  window = nullptr;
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
  if (!window) return;
  static int64_t lastPumpMs = -1;
  int64_t now = NowMs();
  if (now != lastPumpMs) {
    SDL_PumpEvents();
    lastPumpMs = now;
  }
  SDL_Event e;
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) Dispatch(e);
}

void WaitEvents(int64_t deadlineMs) {
  // At least 1 ms, so a caller looping on a deadline just passed still sleeps.
  int64_t timeout = std::clamp<int64_t>(deadlineMs - NowMs(), 1, INT_MAX);
  if (!window) {
    std::this_thread::sleep_for(std::chrono::milliseconds(timeout));
    return;
  }
  SDL_Event e;
  if (SDL_WaitEventTimeout(&e, static_cast<int>(timeout))) Dispatch(e);
  ProcessEvents();
}

}  // namespace host
}  // namespace kit
