// The floors of key-to-picture latency on Windows: an 800x600 window that
// answers F with an orange square while it is held, presented as the game's
// host presents (SetDIBitsToDevice). Escape ends it.
//   answer_win32 tick   a 50 Hz fixed-step loop: the messages of the tick,
//                       then the frame drawn and presented, every 20 ms
//   answer_win32 now    presents as soon as it reads the press, and only then
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// After windows.h, which it needs.
#include <mmsystem.h>

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <vector>

namespace {

constexpr int WIDTH = 800, HEIGHT = 600;
constexpr uint32_t ANSWER = 0xFFFF8000u;

std::vector<uint32_t> pixels(WIDTH* HEIGHT);
BITMAPINFO bitmap = {};
HWND window = nullptr;
bool held = false;  // F is down
bool running = true;

void Draw() {
  for (int y = 0; y < HEIGHT; ++y) {
    uint32_t* row = pixels.data() + y * WIDTH;
    std::fill(row, row + WIDTH, 0xFF000000u);
    if (held && y >= 250 && y < 350) std::fill(row + 350, row + 450, ANSWER);
  }
}

void Present() {
  Draw();
  HDC dc = GetDC(window);
  SetDIBitsToDevice(dc, 0, 0, WIDTH, HEIGHT, 0, 0, 0, HEIGHT, pixels.data(), &bitmap,
                    DIB_RGB_COLORS);
  ReleaseDC(window, dc);
}

bool atOnce = false;

LRESULT CALLBACK OnMessage(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_KEYDOWN:
    case WM_KEYUP: {
      if (wParam == VK_ESCAPE) running = false;
      if (wParam != 'F') return 0;
      bool was = held;
      held = message == WM_KEYDOWN;
      if (atOnce && held != was) Present();
      return 0;
    }
    case WM_CLOSE:
      running = false;
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      BeginPaint(w, &paint);
      EndPaint(w, &paint);
      Present();
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    default:
      return DefWindowProcW(w, message, wParam, lParam);
  }
}

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) running = false;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

int64_t NowMs() {
  LARGE_INTEGER f, now;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&now);
  return now.QuadPart / f.QuadPart * 1000 + now.QuadPart % f.QuadPart * 1000 / f.QuadPart;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int) {
  atOnce = std::wcscmp(commandLine, L"now") == 0;
  bitmap.bmiHeader = {sizeof(BITMAPINFOHEADER), WIDTH, -HEIGHT, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  WNDCLASSW wc = {};
  wc.lpfnWndProc = OnMessage;
  wc.hInstance = instance;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = L"AnswerWin32";
  RegisterClassW(&wc);
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  RECT r = {0, 0, WIDTH, HEIGHT};
  AdjustWindowRect(&r, style, FALSE);
  window = CreateWindowW(L"AnswerWin32", L"answer_win32", style, CW_USEDEFAULT, CW_USEDEFAULT,
                         r.right - r.left, r.bottom - r.top, nullptr, nullptr, instance, nullptr);
  if (!window) return 1;
  ShowWindow(window, SW_SHOW);
  SetForegroundWindow(window);
  timeBeginPeriod(1);
  Present();
  if (atOnce) {
    MSG msg;
    while (running && GetMessageW(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  } else {
    const int64_t start = NowMs();
    int64_t frame = 0;
    while (running) {
      // Sleep in the message wait until the next 20 ms boundary, then present.
      frame = std::max(frame + 1, (NowMs() - start) / 20 + 1);
      const int64_t due = start + frame * 20;
      for (int64_t now = NowMs(); running && now < due; now = NowMs()) {
        MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(due - now), QS_ALLINPUT,
                                    MWMO_INPUTAVAILABLE);
        Pump();
      }
      if (running) Present();
    }
  }
  timeEndPeriod(1);
  DestroyWindow(window);
  return 0;
}
