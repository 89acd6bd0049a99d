// The test host: a scripted event queue and a virtual clock. Time moves only
// when the program blocks in WaitEvents (to the next event or the deadline,
// whichever is first) or when a test stalls it, so whole-game scenarios are
// exact to the millisecond and independent of the machine's load.
#include <algorithm>
#include <map>
#include <memory>

#include "headless.h"
#include "host.h"
#include "internal.h"
#include "kit.h"

namespace kit {
namespace {

struct Scheduled {
  headless::EventKind kind;
  int code;
};

int64_t origin = 0;  // NowMs at virtual time 0
int64_t virtualNow = 0;
// Ordered by time; events of the same time keep the order they were queued in.
std::multimap<int64_t, Scheduled> queue;
bool physicallyDown[KEY_COUNT];
bool windowOpen = false;
int presentCount = 0;
std::unique_ptr<uint32_t[]> presented;

void Deliver(const Scheduled& e) {
  using headless::EventKind;
  bool validKey = e.code >= 0 && e.code < KEY_COUNT;
  switch (e.kind) {
    case EventKind::Press:
    case EventKind::Repeat:
      if (validKey) physicallyDown[e.code] = true;
      events::OnKeyPress(e.code, e.kind == EventKind::Repeat);
      break;
    case EventKind::Release:
      if (validKey) physicallyDown[e.code] = false;
      events::OnKeyRelease(e.code);
      break;
    case EventKind::FocusLost:
    case EventKind::FocusGained:
      events::OnFocusChange(physicallyDown);
      break;
    case EventKind::Close:
      events::OnCloseRequest();
      break;
    case EventKind::Expose:
      events::OnExposed();
      break;
  }
}

}  // namespace

namespace host {

bool OpenWindow(const std::string&, int, int, std::string*) {
  windowOpen = true;
  return true;
}

uint32_t* BeginFrame(int* pitch) {
  if (!presented) presented = std::make_unique<uint32_t[]>(CANVAS_WIDTH * CANVAS_HEIGHT);
  *pitch = CANVAS_WIDTH;
  return presented.get();
}

void ShowFrame(const Box*, int) {
  ++presentCount;
}

void CloseWindow() {
  windowOpen = false;
}

int64_t NowMs() {
  return origin + virtualNow;
}

void ProcessEvents() {
  while (!queue.empty() && queue.begin()->first <= virtualNow) {
    Scheduled e = queue.begin()->second;
    queue.erase(queue.begin());
    Deliver(e);
  }
}

void WaitEvents(int64_t deadlineMs) {
  int64_t deadline = deadlineMs - origin;
  if (!queue.empty()) deadline = std::min(deadline, queue.begin()->first);
  virtualNow = std::max(virtualNow, deadline);
  ProcessEvents();
}

}  // namespace host

namespace headless {

void Reset(int32_t clockStart) {
  detail::ResetWindow();
  detail::ResetKeyboard();
  detail::ResetTimers();
  detail::ResetRandom();
  detail::ResetCanvas();
  origin = clockStart;
  virtualNow = 0;
  queue.clear();
  std::fill(std::begin(physicallyDown), std::end(physicallyDown), false);
  windowOpen = false;
  presentCount = 0;
  presented.reset();
}

void Schedule(int64_t atMs, EventKind kind, int code) {
  queue.emplace(atMs, Scheduled{kind, code});
}

void Stall(int64_t ms) {
  virtualNow += std::max<int64_t>(ms, 0);
}

int64_t Now() {
  return virtualNow;
}

int PresentCount() {
  return presentCount;
}

uint32_t PresentedPixel(int x, int y) {
  if (!presented || x < 0 || x >= CANVAS_WIDTH || y < 0 || y >= CANVAS_HEIGHT) return 0;
  return presented[y * CANVAS_WIDTH + x] & 0xFFFFFF;
}

bool WindowOpen() {
  return windowOpen;
}

}  // namespace headless
}  // namespace kit
