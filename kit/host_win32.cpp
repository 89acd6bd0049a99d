// The Windows host: one Win32 window, a device-independent bitmap the kit
// draws into and SetDIBitsToDevice copies to the window, and the window's
// messages translated into the kit's events. Key codes are Windows' own
// virtual-key codes, so most keys pass straight through.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h, which they need.
#include <imm.h>
#include <mmsystem.h>
#include <xinput.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <memory>
#include <string>

#include "gamepad.h"
#include "host.h"
#include "internal.h"
#include "kit.h"
#include "picture.h"

namespace kit {
namespace {

// Virtual keys by scan code (with the extended bit as bit 8), and the scan
// code 0 of some injected keys by virtual key above that.

using GetPadState = DWORD(WINAPI*)(DWORD, XINPUT_STATE*);

// XInput, loaded when first needed: xinput1_4.dll from Windows 8 on,
// xinput9_1_0.dll before.
struct Pads {
  bool loaded;  // tried
  HMODULE library;
  GetPadState getState;
  bool connected[XUSER_MAX_COUNT];
  DWORD packet[XUSER_MAX_COUNT];  // XInput's count of the pad's changes
  int64_t nextLookMs;             // for pads not connected
};

struct Win32Host {
  HWND window;
  HDC dc;  // the class's own DC, kept for the window's life
  BITMAPINFO bitmap;
  std::unique_ptr<uint32_t[]> pixels;  // the frame, top row first
  int width, height;
  int scale;  // window pixels per frame pixel, windowed
  // The picture's place in the client area as it is, and the picture
  // composed at its size there when that is no whole multiple.
  picture::Layout layout;
  int clientW, clientH;
  std::unique_ptr<uint32_t[]> scaled;
  BITMAPINFO scaledBitmap;
  picture::Packing packing;
  bool fullscreen;
  WINDOWPLACEMENT windowed;  // where it goes back to from full screen
  LARGE_INTEGER frequency;
  HANDLE timer;        // waitable timer for WaitEvents
  bool coarseTimer;    // no high-resolution timer: timeBeginPeriod(1) instead
  bool displayKeptOn;  // SetThreadExecutionState asked for
  int64_t lastPumpMs;  // when ProcessEvents last asked for messages
  Pads pads;
  bool shown;  // a frame was: pads are looked for from then on
};

Win32Host win32 = {};

constexpr wchar_t WINDOW_CLASS[] = L"SkarvelWindow";
constexpr DWORD WINDOW_STYLE = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD WINDOW_EX_STYLE = 0;
constexpr int ICON_ID = 1;  // the icon in skarvel.rc
constexpr int BASE_DPI = 96;

// --- Text ---

std::wstring Widen(const std::string& utf8) {
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
  std::wstring out(n > 0 ? n : 1, L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, out.data(), n);
  out.resize(out.size() - 1);
  return out;
}

std::string SystemMessage(DWORD code) {
  char* text = nullptr;
  DWORD n = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string out = n && text ? std::string(text, n) : "error " + std::to_string(code);
  if (text) LocalFree(text);
  for (char& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  while (!out.empty() && (out.back() == ' ' || out.back() == '.')) out.pop_back();
  return out;
}

// --- Key codes ---

bool LetterOrDigit(int vk) {
  return (vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9');
}

bool OtherKnownKey(int vk) {
  static constexpr int KEYS[] = {VK_BACK, VK_TAB, VK_RETURN, VK_ESCAPE, VK_SPACE,
                                 VK_LEFT, VK_UP,  VK_RIGHT,  VK_DOWN};
  return std::find(std::begin(KEYS), std::end(KEYS), vk) != std::end(KEYS) ||
         (vk >= VK_F1 && vk <= VK_F12);
}

// Letters and digits follow the layout, as the game's key labels do.
int KeyCode(int vk, int scan) {
  if (LetterOrDigit(vk) || OtherKnownKey(vk)) return vk;
  UINT typed = MapVirtualKeyW(static_cast<UINT>(vk), MAPVK_VK_TO_CHAR) & 0x7FFFFFFF;
  return detail::LayoutOrPositionKey(-1, typed >= 0x80, detail::UsKeyAt(scan));
}

// The physical key: its scan code, extended or not, else its virtual key.
int PhysicalKey(WPARAM vk, LPARAM lParam) {
  int scan = static_cast<int>(lParam >> 16 & 0xFF);
  bool extended = (lParam >> 24 & 1) != 0;
  if (scan == 0) return 512 + static_cast<int>(vk & 0xFF);
  return scan | (extended ? 0x100 : 0);
}

int KeyCodeOf(WPARAM vk, LPARAM lParam) {
  return KeyCode(static_cast<int>(vk), static_cast<int>(lParam >> 16 & 0xFF));
}

void OnKeyDown(WPARAM vk, LPARAM lParam) {
  // Bit 30: the key was already down, so this is the system's auto-repeat.
  bool repeat = (lParam & (1 << 30)) != 0;
  events::OnKeyPress(PhysicalKey(vk, lParam), KeyCodeOf(vk, lParam), repeat);
}

void OnKeyUp(WPARAM vk, LPARAM lParam) {
  events::OnKeyRelease(PhysicalKey(vk, lParam), KeyCodeOf(vk, lParam));
}

// Kit keys physically down now, as the system knows them, whichever window
// had the keyboard meanwhile.
void PhysicallyDown(bool* down) {
  std::fill(down, down + KEY_COUNT, false);
  for (int vk = 1; vk < 256; ++vk) {
    if (!(GetAsyncKeyState(vk) & 0x8000)) continue;
    int scan = static_cast<int>(MapVirtualKeyW(static_cast<UINT>(vk), MAPVK_VK_TO_VSC));
    int code = KeyCode(vk, scan);
    if (code >= 0 && code < KEY_COUNT) down[code] = true;
  }
}

void OnFocusChange(bool focused) {
  bool down[KEY_COUNT];
  PhysicallyDown(down);
  events::OnFocusChange(focused, down);
}

// --- Gamepads ---

bool LoadXInput() {
  Pads& p = win32.pads;
  if (!p.loaded) {
    p.loaded = true;
    p.library = LoadLibraryW(L"xinput1_4.dll");
    if (!p.library) p.library = LoadLibraryW(L"xinput9_1_0.dll");
    // Through void(*)(), the one cast the compiler takes as deliberate.
    auto any = p.library ? reinterpret_cast<void (*)()>(GetProcAddress(p.library, "XInputGetState"))
                         : nullptr;
    p.getState = reinterpret_cast<GetPadState>(any);
  }
  return p.getState != nullptr;
}

// Connected pads are read at every look for messages. Asking for a pad that
// is not there costs XInput far more, so empty slots are tried about once a
// second.
void ReadPads() {
  if (!LoadXInput()) return;
  Pads& p = win32.pads;
  int64_t now = host::NowMs();
  bool look = now >= p.nextLookMs;
  if (look) p.nextLookMs = now + 1000;
  for (DWORD slot = 0; slot < XUSER_MAX_COUNT; ++slot) {
    if (!p.connected[slot] && !look) continue;
    XINPUT_STATE s = {};
    if (p.getState(slot, &s) != ERROR_SUCCESS) {
      if (p.connected[slot]) events::OnPadGone(static_cast<int>(slot));
      p.connected[slot] = false;
      continue;
    }
    if (p.connected[slot] && s.dwPacketNumber == p.packet[slot]) continue;
    p.connected[slot] = true;
    p.packet[slot] = s.dwPacketNumber;
    const XINPUT_GAMEPAD& g = s.Gamepad;
    events::OnPadState(static_cast<int>(slot), pad::FromXInput(g.wButtons, g.sThumbLX, g.sThumbLY));
  }
}

void ForgetPads() {
  if (win32.pads.library) FreeLibrary(win32.pads.library);
}

// --- Presenting ---

void DescribeBitmap(BITMAPINFO* info, int width, int height) {
  BITMAPINFOHEADER& h = info->bmiHeader;
  h.biSize = sizeof h;
  h.biWidth = width;
  h.biHeight = -height;  // top row first, as the kit draws
  h.biPlanes = 1;
  h.biBitCount = 32;  // 0xAARRGGBB little-endian is the DIB's blue, green, red, unused
  h.biCompression = BI_RGB;
}

void ComposeScaled(const host::Box& b) {
  picture::Layout inBitmap = win32.layout;
  inBitmap.x = inBitmap.y = 0;
  picture::Compose(win32.pixels.get(), b, inBitmap, win32.packing,
                   {reinterpret_cast<uint8_t*>(win32.scaled.get()), inBitmap.w * 4});
}

// The picture's place for the client area as it is now (kit/picture.h): the
// whole multiple the window was sized for, or, maximised or full screen, as
// large as fits; a fresh picture at that size when it is no whole multiple.
// False while there is no client area to show it in.
bool FitLayout() {
  RECT client = {};
  GetClientRect(win32.window, &client);
  if (client.right <= 0 || client.bottom <= 0) return false;
  if (client.right == win32.clientW && client.bottom == win32.clientH) return true;
  win32.clientW = client.right;
  win32.clientH = client.bottom;
  win32.layout = picture::LayoutFor(client.right, client.bottom);
  const picture::Layout& l = win32.layout;
  win32.scaled.reset();
  if (l.scale > 0) return true;
  win32.scaled = std::make_unique<uint32_t[]>(static_cast<size_t>(l.w) * l.h);
  DescribeBitmap(&win32.scaledBitmap, l.w, l.h);
  ComposeScaled({0, 0, win32.width, win32.height});
  return true;
}

void Present(HDC dc) {
  if (!win32.pixels || !FitLayout()) return;
  const picture::Layout& l = win32.layout;
  if (l.scale == 1) {
    SetDIBitsToDevice(dc, l.x, l.y, win32.width, win32.height, 0, 0, 0, win32.height,
                      win32.pixels.get(), &win32.bitmap, DIB_RGB_COLORS);
  } else if (l.scale > 1) {
    // Whole window pixels per frame pixel, copied without smoothing: crisp.
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchDIBits(dc, l.x, l.y, l.w, l.h, 0, 0, win32.width, win32.height, win32.pixels.get(),
                  &win32.bitmap, DIB_RGB_COLORS, SRCCOPY);
  } else {
    SetDIBitsToDevice(dc, l.x, l.y, l.w, l.h, 0, 0, 0, l.h, win32.scaled.get(), &win32.scaledBitmap,
                      DIB_RGB_COLORS);
  }
}

// Any margin round the picture: black, with the thin grey frame that shows
// the field's edge.
void PaintMargin(HDC dc) {
  if (!FitLayout()) return;
  RECT client = {0, 0, win32.clientW, win32.clientH};
  const picture::Layout& l = win32.layout;
  if (l.w >= client.right && l.h >= client.bottom) return;
  int saved = SaveDC(dc);
  ExcludeClipRect(dc, l.x, l.y, l.x + l.w, l.y + l.h);
  FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  const uint32_t grey = picture::FRAME_RGB;
  HBRUSH frame = CreateSolidBrush(RGB(grey >> 16 & 0xFF, grey >> 8 & 0xFF, grey & 0xFF));
  host::Box sides[4];
  for (int i = 0, n = picture::FrameSides(l, client.right, client.bottom, sides); i < n; ++i) {
    RECT r = {sides[i].x, sides[i].y, sides[i].x + sides[i].w, sides[i].y + sides[i].h};
    FillRect(dc, &r, frame);
  }
  DeleteObject(frame);
  RestoreDC(dc, saved);
}

void Repaint(HWND window) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  if (dc) {
    PaintMargin(dc);
    Present(dc);
  }
  EndPaint(window, &paint);
}

// --- Full screen ---

// Borderless over the whole monitor the window is on, task bar included.
void FillMonitor(HWND window) {
  MONITORINFO info = {};
  info.cbSize = sizeof info;
  if (!GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info)) return;
  const RECT& m = info.rcMonitor;
  SetWindowPos(window, HWND_TOP, m.left, m.top, m.right - m.left, m.bottom - m.top,
               SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
}

// F11 and Alt+Enter, as on the other desktops: to full screen on the
// window's monitor and back to the window as it was.
void ToggleFullscreen(HWND window) {
  win32.fullscreen = !win32.fullscreen;
  if (win32.fullscreen) {
    win32.windowed.length = sizeof win32.windowed;
    GetWindowPlacement(window, &win32.windowed);
    SetWindowLongPtrW(window, GWL_STYLE, WS_POPUP | WS_VISIBLE);
    FillMonitor(window);
  } else {
    SetWindowLongPtrW(window, GWL_STYLE, WINDOW_STYLE | WS_VISIBLE);
    SetWindowPlacement(window, &win32.windowed);
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
  }
  InvalidateRect(window, nullptr, FALSE);
}

// The window's keys, not the game's: the first press toggles, repeats do not.
bool IsToggleKey(UINT message, WPARAM vk, LPARAM lParam) {
  bool alt = (lParam & (1 << 29)) != 0;  // the context code: Alt is down
  return vk == VK_F11 || (message == WM_SYSKEYDOWN && vk == VK_RETURN && alt);
}

// --- Size and place ---

// A procedure of newer Windows versions, or nullptr on older ones.
template <typename Fn>
Fn FromUser32(const char* name) {
  // Through void(*)(), the one cast the compiler takes as deliberate.
  auto any = reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name));
  return reinterpret_cast<Fn>(any);
}

UINT WindowDpi(HWND window) {
  static auto getDpi = FromUser32<UINT(WINAPI*)(HWND)>("GetDpiForWindow");
  UINT dpi = getDpi && window ? getDpi(window) : 0;
  return dpi ? dpi : BASE_DPI;
}

RECT FrameAround(RECT client, UINT dpi) {
  static auto adjustForDpi =
      FromUser32<BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT)>("AdjustWindowRectExForDpi");
  if (!adjustForDpi || !adjustForDpi(&client, WINDOW_STYLE, FALSE, WINDOW_EX_STYLE, dpi))
    AdjustWindowRectEx(&client, WINDOW_STYLE, FALSE, WINDOW_EX_STYLE);
  return client;
}

RECT WorkArea(HWND window) {
  HMONITOR monitor = window ? MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY)
                            : MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO info = {};
  info.cbSize = sizeof info;
  if (!GetMonitorInfoW(monitor, &info)) SystemParametersInfoW(SPI_GETWORKAREA, 0, &info.rcWork, 0);
  return info.rcWork;
}

// The frame is scaled by whole pixels only, as far as the monitor's scale
// asks and its work area allows, so a high-DPI screen shows it neither
// blurred nor shrunk.
int ScaleFor(UINT dpi, const RECT& work) {
  int scale = std::max(1, static_cast<int>(dpi) / BASE_DPI);
  while (scale > 1) {
    RECT frame = FrameAround(RECT{0, 0, win32.width * scale, win32.height * scale}, dpi);
    if (frame.right - frame.left <= work.right - work.left &&
        frame.bottom - frame.top <= work.bottom - work.top)
      break;
    --scale;
  }
  return scale;
}

// The frame's place along one axis: as given where the work area holds it,
// otherwise moved in, its start (the title bar) kept on screen first.
LONG MovedIn(LONG start, LONG end, LONG workStart, LONG workEnd) {
  LONG shift = std::min<LONG>(0, workEnd - end);
  return std::max(shift, workStart - start);
}

// Client area centred on the work area, the whole window inside it: as on
// the other desktops, a work area too small for the picture and its frame
// gets a window as large as it holds, the picture scaled down in it.
void PlaceWindow(HWND window) {
  UINT dpi = WindowDpi(window);
  RECT work = WorkArea(window);
  win32.scale = ScaleFor(dpi, work);
  const RECT edges = FrameAround(RECT{0, 0, 0, 0}, dpi);
  LONG workW = work.right - work.left, workH = work.bottom - work.top;
  LONG w = std::clamp<LONG>(workW - (edges.right - edges.left), 1, win32.width * win32.scale);
  LONG h = std::clamp<LONG>(workH - (edges.bottom - edges.top), 1, win32.height * win32.scale);
  LONG left = work.left + (workW - w) / 2, top = work.top + (workH - h) / 2;
  RECT frame = FrameAround(RECT{left, top, left + w, top + h}, dpi);
  OffsetRect(&frame, MovedIn(frame.left, frame.right, work.left, work.right),
             MovedIn(frame.top, frame.bottom, work.top, work.bottom));
  SetWindowPos(window, nullptr, frame.left, frame.top, frame.right - frame.left,
               frame.bottom - frame.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Moved to a monitor of another scale: the frame keeps its whole-pixel
// scale for the new monitor, the window where Windows suggests.
void OnDpiChanged(HWND window, UINT dpi, const RECT* suggested) {
  win32.scale = ScaleFor(dpi, WorkArea(window));
  if (win32.fullscreen) {
    FillMonitor(window);
    return;
  }
  int w = win32.width * win32.scale, h = win32.height * win32.scale;
  RECT frame = FrameAround(RECT{0, 0, w, h}, dpi);
  SetWindowPos(window, nullptr, suggested->left, suggested->top, frame.right - frame.left,
               frame.bottom - frame.top, SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(window, nullptr, FALSE);
}

// --- Messages ---

// The window procedure only records: the game notices a close request, or
// anything else, at its own pace.
LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_KEYDOWN:
      if (IsToggleKey(message, wParam, lParam)) {
        if (!(lParam & (1 << 30))) ToggleFullscreen(window);
        return 0;
      }
      OnKeyDown(wParam, lParam);
      return 0;
    case WM_KEYUP:
      OnKeyUp(wParam, lParam);
      return 0;
    // System keys (with Alt, or F10) are the game's too; only Alt+F4 keeps
    // its meaning, the close request.
    case WM_SYSKEYDOWN:
      if (IsToggleKey(message, wParam, lParam)) {
        if (!(lParam & (1 << 30))) ToggleFullscreen(window);
        return 0;
      }
      OnKeyDown(wParam, lParam);
      if (wParam == VK_F4) break;
      return 0;
    case WM_SYSKEYUP:
      OnKeyUp(wParam, lParam);
      return 0;
    case WM_SYSCHAR:
      return 0;
    case WM_SYSCOMMAND:
      // Neither the screen saver nor the monitor's power-off while playing.
      if ((wParam & 0xFFF0) == SC_SCREENSAVE || (wParam & 0xFFF0) == SC_MONITORPOWER) return 0;
      break;
    // The keyboard focus alone says whether the game is heard; activation
    // comes with it.
    case WM_KILLFOCUS:
      OnFocusChange(false);
      return 0;
    case WM_SETFOCUS:
      OnFocusChange(true);
      break;
    case WM_CLOSE:
      events::OnCloseRequest();
      return 0;
    case WM_PAINT:
      Repaint(window);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT covers the whole client area
    case WM_SIZE:
      InvalidateRect(window, nullptr, FALSE);
      return 0;
    case WM_DPICHANGED:
      OnDpiChanged(window, HIWORD(wParam), reinterpret_cast<const RECT*>(lParam));
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // Nobody here posts WM_QUIT; if someone else does, it is a request to close.
    if (msg.message == WM_QUIT) {
      events::OnCloseRequest();
      continue;
    }
    DispatchMessageW(&msg);
  }
  // Loading XInput takes a few DLLs: the first frame does not wait for it.
  if (win32.shown) ReadPads();
  win32.lastPumpMs = host::NowMs();
}

// --- Opening and closing ---

// A program without a console has no stderr unless it was started with one
// redirected; started from a console, the error line goes there.
void FindStderr() {
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (err && err != INVALID_HANDLE_VALUE) return;
  if (AttachConsole(ATTACH_PARENT_PROCESS)) std::freopen("CONOUT$", "w", stderr);
}

bool Fail(const std::string& what, std::string* error) {
  DWORD code = GetLastError();
  std::string line = code ? what + ": " + SystemMessage(code) : what;
  host::CloseWindow();
  MessageBoxW(nullptr, Widen("Skarvel cannot open its window.\n\n" + line).c_str(), L"Skarvel",
              MB_OK | MB_ICONERROR);
  FindStderr();
  if (error) *error = line;
  return false;
}

bool RegisterWindowClass(HINSTANCE instance) {
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  wc.style = CS_OWNDC;
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance;
  wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(ICON_ID));
  wc.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(ICON_ID), IMAGE_ICON,
                                             GetSystemMetrics(SM_CXSMICON),
                                             GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  wc.lpszClassName = WINDOW_CLASS;
  return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

void MakeFrame(int width, int height) {
  win32.width = width;
  win32.height = height;
  win32.pixels = std::make_unique<uint32_t[]>(static_cast<size_t>(width) * height);  // black
  DescribeBitmap(&win32.bitmap, width, height);
  picture::MakePacking(4, 0xFF0000, 0xFF00, 0xFF, &win32.packing);
}

// Ticks end on time to well under a millisecond with a high-resolution
// waitable timer (Windows 10 1803 on); before that a plain one, with the
// system's timer resolution raised to 1 ms while the game runs.
bool MakeTimer() {
  constexpr DWORD HIGH_RESOLUTION = 0x00000002;  // CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
  win32.timer = CreateWaitableTimerExW(nullptr, nullptr, HIGH_RESOLUTION, TIMER_ALL_ACCESS);
  if (win32.timer) return true;
  win32.timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
  if (!win32.timer) return false;
  win32.coarseTimer = timeBeginPeriod(1) == TIMERR_NOERROR;
  return true;
}

void Show(HWND window) {
  ShowWindow(window, SW_SHOWNORMAL);
  SetForegroundWindow(window);
  SetFocus(window);
  UpdateWindow(window);
}

}  // namespace

namespace host {

// A 32-bit DIB section's order.
extern const bool FRAME_IN_RGBA = false;

bool OpenWindow(const std::string& title, int width, int height, std::string* error) {
  if (win32.window) return true;
  HINSTANCE instance = GetModuleHandleW(nullptr);
  if (!MakeTimer()) return Fail("CreateWaitableTimerEx failed", error);
  if (!RegisterWindowClass(instance)) return Fail("RegisterClassEx failed", error);
  MakeFrame(width, height);
  win32.scale = 1;
  // Made on the primary monitor, hidden, so that its scale is known before
  // it is sized and shown.
  RECT work = WorkArea(nullptr);
  RECT frame = FrameAround(RECT{0, 0, width, height}, BASE_DPI);
  win32.window = CreateWindowExW(WINDOW_EX_STYLE, WINDOW_CLASS, Widen(title).c_str(), WINDOW_STYLE,
                                 work.left, work.top, frame.right - frame.left,
                                 frame.bottom - frame.top, nullptr, nullptr, instance, nullptr);
  if (!win32.window) return Fail("CreateWindowEx failed", error);
  win32.dc = GetDC(win32.window);
  if (!win32.dc) return Fail("GetDC failed", error);
  PlaceWindow(win32.window);
  // Keys are read as keys; an input method would only hold them back.
  ImmAssociateContext(win32.window, nullptr);
  win32.displayKeptOn = SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED) != 0;
  Show(win32.window);
  Pump();
  return true;
}

// The kit draws straight into the bitmap the window is painted from.
uint32_t* BeginFrame(int* pitch) {
  if (!win32.pixels) return nullptr;
  *pitch = win32.width;
  return win32.pixels.get();
}

// The whole bitmap is put on screen: one call, cheaper under GDI than a call
// for each changed box of a busy frame. Scaled sharp, only the changed boxes
// are composed again.
void ShowFrame(const Box* changed, int count) {
  if (win32.window && FitLayout() && win32.scaled)
    for (int i = 0; i < count; ++i) ComposeScaled(changed[i]);
  if (win32.dc) Present(win32.dc);
  win32.shown = true;
}

void CloseWindow() {
  if (win32.dc) ReleaseDC(win32.window, win32.dc);
  if (win32.window) DestroyWindow(win32.window);
  if (win32.timer) CloseHandle(win32.timer);
  if (win32.coarseTimer) timeEndPeriod(1);
  if (win32.displayKeptOn) SetThreadExecutionState(ES_CONTINUOUS);
  ForgetPads();
  win32 = {};
}

int64_t NowMs() {
  if (!win32.frequency.QuadPart) QueryPerformanceFrequency(&win32.frequency);
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  int64_t f = win32.frequency.QuadPart;
  // In two parts, so that counts of a machine up for years cannot overflow.
  return now.QuadPart / f * 1000 + now.QuadPart % f * 1000 / f;
}

// A frame asks for the keys dozens of times within a millisecond; asking
// the system once a millisecond hears every message as soon as it matters.
void ProcessEvents() {
  if (win32.window && detail::TimeToAsk(NowMs(), &win32.lastPumpMs)) Pump();
}

void WaitEvents(int64_t deadlineMs) {
  int64_t now = NowMs();
  int64_t waitMs = detail::WaitFor(deadlineMs, now);
  deadlineMs = now + waitMs;
  {
    if (!win32.frequency.QuadPart) QueryPerformanceFrequency(&win32.frequency);
    // Due exactly when NowMs reaches the deadline, in 100 ns units, relative.
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    int64_t f = win32.frequency.QuadPart;
    int64_t dueCount = deadlineMs / 1000 * f + (deadlineMs % 1000 * f + 999) / 1000;
    int64_t left = std::max<int64_t>(dueCount - now.QuadPart, 0);
    LARGE_INTEGER due;
    due.QuadPart = -(left / f * 10'000'000 + left % f * 10'000'000 / f);
    if (win32.timer && SetWaitableTimer(win32.timer, &due, 0, nullptr, nullptr, FALSE))
      MsgWaitForMultipleObjectsEx(1, &win32.timer, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    else
      MsgWaitForMultipleObjectsEx(0, nullptr,
                                  static_cast<DWORD>(std::min<int64_t>(waitMs, INT_MAX)),
                                  QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
  if (win32.window) Pump();
}

}  // namespace host
}  // namespace kit
