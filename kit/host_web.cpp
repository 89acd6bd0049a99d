// The browser host: the page's 800x600 canvas, presented with putImageData
// (and, where the picture is enlarged by a fraction, drawn by whole pixels
// into a second canvas that the page shows a little smaller), and the
// window's key and focus events, queued as the browser reports them and taken
// off the queue by ProcessEvents. Built with Asyncify, so the timer's blocking
// wait sleeps in emscripten_sleep: the browser runs the page, and reports its
// events, only while the game sleeps.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "gamepad.h"
#include "host.h"
#include "internal.h"
#include "kit.h"
#include "picture.h"

// --- The page's side ---
// The page may set on Module, before skarvel.js runs: canvas, the element to
// draw in (else the page's first canvas); onPlayKeys, called as the window
// opens with the game's play keys, each {code, label, colour} (colour as
// "#rrggbb"), for the page's touch buttons; input, an array the page pushes
// the kit codes of its touch buttons to as they go down, plus 256 as they go
// up; onFirstFrame, called when the first frame is shown; onGameEnd, called
// once the game has closed its window; view, a second canvas for the
// picture enlarged by whole pixels; arguments, the program's arguments, as
// emscripten reads them at the start; restatedArguments, which the page sets
// to a new array of the program's arguments while it runs (each free of line
// breaks), taken and cleared at the next look for events and handed to the
// program (ArgumentsChanged); onPlayKeys is called again when the game
// renames its keys. It calls Module._skarvel_fit(width,
// height, show) for where the picture goes in an area of that many device
// pixels, and finds the answer in Module.picture.

// What follows is JavaScript, which clang-format would garble.
// clang-format off

// 0 on success, 1 when the page has no canvas, 2 when it gives no 2D context.
EM_JS(int, WebOpenCanvas, (const char* title, int width, int height), {
  const canvas = Module.canvas || document.querySelector("canvas");
  if (!canvas) return 1;
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext("2d", {alpha : false});
  if (!context) return 2;
  document.title = UTF8ToString(title);
  const onRestored = () => Module._skarvelHost.restored = true;
  canvas.addEventListener("contextrestored", onRestored);
  Module._skarvelHost = {canvas, context, image : null, restored : false, onRestored, shown : false,
                         enlarge : 0, viewContext : null};
  if (Module.input) Module.input.length = 0;
  return 0;
});

// Tells the page the play key code, labelled label, in colour rgb (0xRRGGBB);
// last is true for the final one.
EM_JS(void, WebPlayKey, (int code, const char* label, int rgb, bool last), {
  const keys = Module._skarvelPlayKeys = Module._skarvelPlayKeys || [];
  keys.push({code, label : UTF8ToString(label), colour : "#" + rgb.toString(16).padStart(6, "0")});
  if (!last) return;
  Module._skarvelPlayKeys = null;
  if (Module.onPlayKeys) Module.onPlayKeys(keys);
});

// The kit's layout of the picture, for the page: x, y, w, h and scale as
// picture::LayoutFor gives them, and the whole number the view enlarges by:
// 0 for a whole multiple, shown as the canvas itself; 1 for a picture
// smaller than the canvas, which the browser shrinks from the canvas itself.
EM_JS(void, WebFit, (int x, int y, int w, int h, int scale, int enlarge), {
  Module.picture = {x, y, w, h, scale, enlarge};
});

// The view sized for enlarge and drawn afresh from the canvas; 0 leaves it be.
EM_JS(void, WebFitView, (int enlarge), {
  const host = Module._skarvelHost;
  const view = Module.view;
  host.enlarge = view ? enlarge : 0;
  if (!host.enlarge) return;
  const width = host.canvas.width * enlarge, height = host.canvas.height * enlarge;
  if (!host.viewContext) {
    host.viewContext = view.getContext("2d", {alpha : false});
    view.addEventListener("contextrestored", host.onRestored);
  }
  // Setting the size clears the view and its settings, even to the same size.
  if (view.width !== width || view.height !== height) {
    view.width = width;
    view.height = height;
  }
  host.viewContext.imageSmoothingEnabled = false;
  host.viewContext.drawImage(host.canvas, 0, 0, width, height);
});

// True once after the browser has given back a canvas it had taken away.
EM_JS(bool, WebCanvasRestored, (), {
  const host = Module._skarvelHost;
  const restored = host.restored;
  host.restored = false;
  return restored;
});

// pixels: width x height pixels in the byte order of ImageData (R, G, B, A);
// only the count boxes (x, y, w, h each) of them are put on the canvas, and
// on the view.
EM_JS(void, WebPresent, (const uint32_t* pixels, int width, int height, const int* boxes, int count), {
  const host = Module._skarvelHost;
  // A view into the module's memory, made anew whenever the memory grows.
  if (!host.image || host.image.data.buffer !== HEAPU8.buffer) {
    const bytes = new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4);
    host.image = new ImageData(bytes, width, height);
  }
  const first = boxes >> 2, end = first + 4 * count;
  for (let i = first; i < end; i += 4)
    host.context.putImageData(host.image, 0, 0, HEAP32[i], HEAP32[i + 1], HEAP32[i + 2], HEAP32[i + 3]);
  // Only once the canvas is done: a canvas drawn from, then changed, is
  // copied whole.
  const k = host.enlarge;
  for (let i = first; k && i < end; i += 4) {
    const x = HEAP32[i], y = HEAP32[i + 1], w = HEAP32[i + 2], h = HEAP32[i + 3];
    host.viewContext.drawImage(host.canvas, x, y, w, h, x * k, y * k, w * k, h * k);
  }
  if (!host.shown && Module.onFirstFrame) Module.onFirstFrame();
  host.shown = true;
});

// The page's next touch button change, or -1.
EM_JS(int, WebTakeInput, (), {
  const input = Module.input;
  return input && input.length ? input.shift() : -1;
});

// The byte length of the arguments the page restated since the last look
// (Module.restatedArguments), each on a line of its own; -1 when it has not.
EM_JS(int, WebRestatedSize, (), {
  const args = Module.restatedArguments;
  if (!args) return -1;
  Module._skarvelRestatedText = args.map(String).join("\n");
  return lengthBytesUTF8(Module._skarvelRestatedText);
});

// Writes them, as UTF-8 with a closing NUL, to buffer of size bytes.
EM_JS(void, WebTakeRestated, (char* buffer, int size), {
  stringToUTF8(Module._skarvelRestatedText, buffer, size);
  Module.restatedArguments = Module._skarvelRestatedText = null;
});

EM_JS(void, WebCloseCanvas, (), {
  const host = Module._skarvelHost;
  host.canvas.removeEventListener("contextrestored", host.onRestored);
  if (host.viewContext) Module.view.removeEventListener("contextrestored", host.onRestored);
  Module._skarvelHost = null;
  if (Module.onGameEnd) Module.onGameEnd();
});

// The standard-mapping pads connected, by their slot below maxPads, as bits;
// each one's pressed buttons (padButtons a pad) and its left stick (two axes)
// are written to pressed and axes at its slot.
EM_JS(int, WebReadPads, (int* pressed, int padButtons, double* axes, int maxPads), {
  const pads = navigator.getGamepads ? navigator.getGamepads() : [];
  let present = 0;
  for (let slot = 0; slot < Math.min(pads.length, maxPads); ++slot) {
    const pad = pads[slot];
    if (!pad || !pad.connected || pad.mapping !== "standard") continue;
    present |= 1 << slot;
    for (let i = 0; i < padButtons; ++i)
      HEAP32[(pressed >> 2) + slot * padButtons + i] = pad.buttons[i] && pad.buttons[i].pressed ? 1 : 0;
    for (let i = 0; i < 2; ++i) HEAPF64[(axes >> 3) + slot * 2 + i] = pad.axes[i] || 0;
  }
  return present;
});

EM_JS(bool, WebHasFocus, (), { return document.hasFocus(); });

// clang-format on

namespace kit {
namespace {

enum class EventKind { Press, Repeat, Release, Touch, TouchUp, Focus, Expose };

struct Event {
  EventKind kind;
  int code;  // the key; for Focus, whether the page has the focus after it
  int key;   // the physical key
};

// The standard mapping's buttons, d-pad included.
constexpr int PAD_BUTTONS = 16;
constexpr int INPUT_RELEASE = 256;  // added to a code the page's input releases

struct WebHost {
  bool open;
  int width, height;
  // The frame as the kit draws it, kept from frame to frame, in the byte
  // order of ImageData: the canvas is given the changed boxes straight from it.
  std::vector<uint32_t> frame;
  std::map<std::string, int> keyNumbers;  // a number for each KeyboardEvent.code met
  std::deque<Event> queue;
  int padsConnected;  // as the browser last told
  int padsPresent;    // bits by slot, as last read
  // Since the last sleep: the page's touches, arguments and pads change only
  // while the game sleeps, so one look a wake finds all of them.
  bool pageRead;
  host::Box merged[host::MAX_BOXES];  // the changed boxes as they are put
  // The view's whole-number enlargement for the page's last fit, kept while
  // the window is closed: the page may ask before the game opens it.
  int viewEnlarge;
  int playKeysTold;  // detail::PlayKeyChanges when the page was last told the keys
};

WebHost web = {};

// A putImageData call costs the browser about as much as putting this many
// more pixels, its copy of the canvas aside.
constexpr int PUT_CALL_PIXELS = 4096;

int Area(const host::Box& b) {
  return b.w * b.h;
}

host::Box Around(const host::Box& a, const host::Box& b) {
  int x = std::min(a.x, b.x), y = std::min(a.y, b.y);
  return {x, y, std::max(a.x + a.w, b.x + b.w) - x, std::max(a.y + a.h, b.y + b.h) - y};
}

// The boxes, each pair whose box round it puts fewer than a call's worth of
// pixels more joined into that box, till no pair is; returns their count.
// Every pixel put lies in web.frame, which the canvas shows outside the
// changes, so a larger box puts the same picture.
int MergeBoxes(const host::Box* boxes, int count, host::Box* merged) {
  std::copy_n(boxes, count, merged);
  for (bool joined = true; joined;) {
    joined = false;
    for (int i = 0; i < count; ++i)
      for (int j = i + 1; j < count; ++j) {
        host::Box around = Around(merged[i], merged[j]);
        if (Area(around) > Area(merged[i]) + Area(merged[j]) + PUT_CALL_PIXELS) continue;
        merged[i] = around;
        merged[j--] = merged[--count];
        joined = true;
      }
  }
  return count;
}

// Back to no window; the page's last fit outlives it.
void ForgetWindow() {
  int enlarge = web.viewEnlarge;
  web = {};
  web.viewEnlarge = enlarge;
}

// --- Key codes ---

int Named(const char* key) {
  static constexpr std::pair<const char*, int> KEYS[] = {
      {"Backspace", KEY_BACKSPACE}, {"Tab", KEY_TAB},          {"Enter", KEY_ENTER},
      {"Escape", KEY_ESCAPE},       {" ", KEY_SPACE},          {"ArrowLeft", KEY_LEFT},
      {"ArrowUp", KEY_UP},          {"ArrowRight", KEY_RIGHT}, {"ArrowDown", KEY_DOWN}};
  for (auto [name, code] : KEYS)
    if (std::strcmp(key, name) == 0) return code;
  // F1 to F12.
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (key[0] == 'F' && digit(key[1]) && !key[2] && key[1] != '0') return KEY_F1 + (key[1] - '1');
  if (key[0] == 'F' && key[1] == '1' && digit(key[2]) && !key[3] && key[2] <= '2')
    return KEY_F1 + 9 + (key[2] - '0');
  return -1;
}

// One character outside ASCII (UTF-8: one lead byte, the rest continuations).
bool OneNonAsciiCharacter(const char* key) {
  if (!(static_cast<unsigned char>(key[0]) & 0x80)) return false;
  for (const char* c = key + 1; *c; ++c)
    if ((static_cast<unsigned char>(*c) & 0xC0) != 0x80) return false;
  return true;
}

// The letter or digit printed at this position on a US keyboard.
int ByPosition(const char* code) {
  if (std::strncmp(code, "Key", 3) == 0 && code[3] >= 'A' && code[3] <= 'Z' && !code[4])
    return code[3];
  if (std::strncmp(code, "Digit", 5) == 0 && code[5] >= '0' && code[5] <= '9' && !code[6])
    return code[5];
  return -1;
}

// Letters and digits follow the layout, as the game's key labels do.
int KeyCode(const EmscriptenKeyboardEvent& e) {
  const char* key = e.key;
  if (key[0] && !key[1]) {
    char c = key[0];
    if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
    if (c >= 'A' && c <= 'Z') return c;
    // The keypad's digits are keys of their own, as on the desktop.
    if (c >= '0' && c <= '9') return e.location == DOM_KEY_LOCATION_NUMPAD ? -1 : c;
  }
  bool notLatin = OneNonAsciiCharacter(key) || std::strcmp(key, "Unidentified") == 0 ||
                  std::strcmp(key, "Process") == 0;
  return detail::LayoutOrPositionKey(Named(key), notLatin, ByPosition(e.code));
}

// --- Events, as the browser reports them ---

void TellPlayKeys() {
  for (int i = 0, n = detail::PlayKeyCount(); i < n; ++i) {
    detail::PlayKeyInfo k = detail::PlayKeyAt(i);
    WebPlayKey(k.code, k.label.c_str(), static_cast<int>(k.rgb), i == n - 1);
  }
  web.playKeysTold = detail::PlayKeyChanges();
}

// The program's arguments as the page last restated them, if it has since
// the last look.
void TakeArguments() {
  int size = WebRestatedSize();
  if (size < 0) return;
  std::string all(static_cast<size_t>(size) + 1, '\0');
  WebTakeRestated(all.data(), size + 1);
  all.resize(static_cast<size_t>(size));
  std::vector<std::string> args;
  // One argument a line: the page sends no line breaks within one.
  for (size_t at = 0; at < all.size();) {
    size_t end = std::min(all.find('\n', at), all.size());
    args.push_back(all.substr(at, end - at));
    at = end + 1;
  }
  events::OnArguments(args);
}

// The touch buttons' changes since the last look.
void TakeTouches() {
  for (int input = WebTakeInput(); input >= 0; input = WebTakeInput()) {
    int code = input % INPUT_RELEASE;
    bool down = input < INPUT_RELEASE;
    web.queue.push_back({down ? EventKind::Touch : EventKind::TouchUp, code, 0});
  }
}

// The browser's shortcuts (Ctrl+F, Ctrl+R...) stay the browser's.
EM_BOOL TakesDefault(const EmscriptenKeyboardEvent& e, int code) {
  return detail::Claimed(code) && !e.ctrlKey && !e.altKey && !e.metaKey;
}

int PhysicalKey(const EmscriptenKeyboardEvent& e, int code) {
  if (!e.code[0]) return -1 - code;  // no position given: one number a code
  auto [it, fresh] = web.keyNumbers.emplace(e.code, static_cast<int>(web.keyNumbers.size()));
  return it->second;
}

EM_BOOL OnKeyDown(int, const EmscriptenKeyboardEvent* e, void*) {
  int code = KeyCode(*e);
  if (code < 0 || code >= KEY_COUNT) return false;
  EventKind kind = e->repeat ? EventKind::Repeat : EventKind::Press;
  web.queue.push_back({kind, code, PhysicalKey(*e, code)});
  return TakesDefault(*e, code);
}

EM_BOOL OnKeyUp(int, const EmscriptenKeyboardEvent* e, void*) {
  int code = KeyCode(*e);
  web.queue.push_back({EventKind::Release, code, PhysicalKey(*e, code)});
  return TakesDefault(*e, code);
}

EM_BOOL OnGamepad(int type, const EmscriptenGamepadEvent*, void*) {
  web.padsConnected += type == EMSCRIPTEN_EVENT_GAMEPADCONNECTED ? 1 : -1;
  return false;
}

// Each pad's state, read while one is connected (or was at the last read).
void ReadPads() {
  if (web.padsConnected <= 0 && !web.padsPresent) return;
  int pressed[pad::MAX_PADS * PAD_BUTTONS];
  double axes[pad::MAX_PADS * 2];
  int present = WebReadPads(pressed, PAD_BUTTONS, axes, pad::MAX_PADS);
  for (int slot = 0; slot < pad::MAX_PADS; ++slot) {
    if (present & 1 << slot)
      events::OnPadState(
          slot, pad::FromStandard(&pressed[slot * PAD_BUTTONS], PAD_BUTTONS, &axes[slot * 2], 2));
    else if (web.padsPresent & 1 << slot)
      events::OnPadGone(slot);
  }
  web.padsPresent = present;
}

EM_BOOL OnFocus(int type, const EmscriptenFocusEvent*, void*) {
  web.queue.push_back({EventKind::Focus, type == EMSCRIPTEN_EVENT_FOCUS, 0});
  return false;
}

EM_BOOL OnVisibility(int, const EmscriptenVisibilityChangeEvent* e, void*) {
  web.queue.push_back({EventKind::Focus, !e->hidden && WebHasFocus(), 0});
  if (!e->hidden) web.queue.push_back({EventKind::Expose, 0, 0});
  return false;
}

// Null callbacks take the listeners off again.
void Listen(bool on) {
  const char* window = EMSCRIPTEN_EVENT_TARGET_WINDOW;
  emscripten_set_keydown_callback(window, nullptr, false, on ? OnKeyDown : nullptr);
  emscripten_set_keyup_callback(window, nullptr, false, on ? OnKeyUp : nullptr);
  emscripten_set_blur_callback(window, nullptr, false, on ? OnFocus : nullptr);
  emscripten_set_focus_callback(window, nullptr, false, on ? OnFocus : nullptr);
  emscripten_set_visibilitychange_callback(nullptr, false, on ? OnVisibility : nullptr);
  emscripten_set_gamepadconnected_callback(nullptr, false, on ? OnGamepad : nullptr);
  emscripten_set_gamepaddisconnected_callback(nullptr, false, on ? OnGamepad : nullptr);
}

// The page does not know which keys are down across a focus change; a key
// held on shows itself by its repeats.
void Dispatch(const Event& e) {
  switch (e.kind) {
    case EventKind::Press:
    case EventKind::Repeat:
      events::OnKeyPress(e.key, e.code, e.kind == EventKind::Repeat);
      break;
    case EventKind::Release:
      events::OnKeyRelease(e.key, e.code);
      break;
    case EventKind::Touch:
    case EventKind::TouchUp:
      events::OnTouch(e.code, e.kind == EventKind::Touch);
      break;
    case EventKind::Focus:
      events::OnFocusChange(e.code != 0, nullptr);
      break;
    case EventKind::Expose:
      events::OnExposed();
      break;
  }
}

}  // namespace

namespace host {

// ImageData's order: the kit draws the canvas's pixels as they are put.
extern const bool FRAME_IN_RGBA = true;

bool OpenWindow(const std::string& title, int width, int height, std::string* error) {
  if (web.open) return true;
  int failure = WebOpenCanvas(title.c_str(), width, height);
  if (failure != 0) {
    if (error) *error = failure == 1 ? "the page has no canvas" : "the canvas gives no 2D context";
    return false;
  }
  ForgetWindow();
  web.open = true;
  web.width = width;
  web.height = height;
  web.frame.assign(static_cast<size_t>(width) * height, 0xFF000000);
  TellPlayKeys();
  // Told at the first look for events, as every other change is.
  if (!WebHasFocus()) web.queue.push_back({EventKind::Focus, false, 0});
  WebFitView(web.viewEnlarge > 1 ? web.viewEnlarge : 0);
  Listen(true);
  return true;
}

uint32_t* BeginFrame(int* pitch) {
  if (!web.open) return nullptr;
  *pitch = web.width;
  return web.frame.data();
}

// The kit draws over the frame it drew last, in web.frame, and only the
// changed boxes are put on the canvas: a box round them all would put far
// more where the changes lie apart. Boxes that lie close are put as one.
void ShowFrame(const Box* changed, int count) {
  if (count <= 0) return;
  static_assert(sizeof(Box) == 4 * sizeof(int), "boxes are read as 4 ints each");
  count = MergeBoxes(changed, count, web.merged);
  WebPresent(web.frame.data(), web.width, web.height, &web.merged[0].x, count);
}

// The canvas keeps the last frame shown; the page learns that the game ended.
void CloseWindow() {
  if (!web.open) return;
  Listen(false);
  WebCloseCanvas();
  ForgetWindow();
}

int64_t NowMs() {
  return static_cast<int64_t>(std::floor(emscripten_get_now()));
}

// The game asks dozens of times a frame; the page is looked at once a wake.
void ProcessEvents() {
  if (!web.open) return;
  bool look = !web.pageRead;
  web.pageRead = true;
  if (look) TakeArguments();
  if (web.playKeysTold != detail::PlayKeyChanges()) TellPlayKeys();
  if (look) TakeTouches();
  while (!web.queue.empty()) {
    Event e = web.queue.front();
    web.queue.pop_front();
    Dispatch(e);
  }
  // After the focus changes the browser queued: a pad pressed since the page
  // got the focus back is a press made with the focus.
  if (look) ReadPads();
}

void WaitEvents(int64_t deadlineMs) {
  emscripten_sleep(static_cast<unsigned>(detail::WaitFor(deadlineMs, NowMs())));
  web.pageRead = false;
  if (web.open && WebCanvasRestored()) web.queue.push_back({EventKind::Expose, 0, 0});
  ProcessEvents();
}

}  // namespace host
}  // namespace kit

// The page's question: where the picture goes in an area of width x height
// device pixels; with show, the page shows it there. A fraction larger than
// the canvas is shown as the view, enlarged by the next whole number above
// it, which the page has the browser smooth down the rest.
extern "C" EMSCRIPTEN_KEEPALIVE void skarvel_fit(int width, int height, bool show) {
  using namespace kit;
  picture::Layout l = picture::LayoutFor(std::max(1, width), std::max(1, height));
  int enlarge = l.scale > 0 ? 0 : (l.w + CANVAS_WIDTH - 1) / CANVAS_WIDTH;
  WebFit(l.x, l.y, l.w, l.h, l.scale, enlarge);
  if (!show) return;
  web.viewEnlarge = enlarge;
  if (web.open) WebFitView(enlarge > 1 ? enlarge : 0);
}
