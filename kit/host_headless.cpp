// The test host: a scripted event queue and a virtual clock. Time moves only
// when the program blocks in WaitEvents (to the next event or the deadline,
// whichever is first) or when a test stalls it, so whole-game scenarios are
// exact to the millisecond and independent of the machine's load.
#include <algorithm>
#include <deque>
#include <map>
#include <memory>

#include "gamepad.h"
#include "host.h"
#include "internal.h"
#include "kit.h"
#include "testing.h"

namespace kit {
namespace {

struct Scheduled {
  testing::EventKind kind;
  int code;  // the key, or the pad
  pad::PadState pad;
  int key;  // the physical key a key event comes from
};

struct Headless {
  int64_t origin = 0;  // NowMs at virtual time 0
  int64_t now = 0;     // virtual milliseconds since Reset
  // Ordered by time; events of the same time keep the order they were queued in.
  std::multimap<int64_t, Scheduled> queue;
  int64_t queries = 0;                        // times events were taken off the queue
  std::multimap<int64_t, Scheduled> atQuery;  // by the query that delivers them
  bool physicallyDown[KEY_COUNT] = {};
  bool blind = false;  // focus changes say nothing of the keys down, as a page's do
  bool windowOpen = false;
  int presentCount = 0;
  int64_t lastPresentMs = -1;
  std::unique_ptr<uint32_t[]> presented;
  std::deque<int> scripted;  // Rand's next answers
};

Headless headless;

int ScriptedInt(int lo, int hi) {
  if (headless.scripted.empty()) {
    detail::LendIntSource(nullptr);
    return detail::GeneratorInt(lo, hi);
  }
  int v = headless.scripted.front();
  headless.scripted.pop_front();
  return v < lo ? lo : v > hi ? hi : v;
}

void Deliver(const Scheduled& e) {
  using testing::EventKind;
  bool validKey = e.code >= 0 && e.code < KEY_COUNT;
  switch (e.kind) {
    case EventKind::Press:
    case EventKind::Repeat:
      if (validKey) headless.physicallyDown[e.code] = true;
      events::OnKeyPress(e.key, e.code, e.kind == EventKind::Repeat);
      break;
    case EventKind::Release:
      if (validKey) headless.physicallyDown[e.code] = false;
      events::OnKeyRelease(e.key, e.code);
      break;
    case EventKind::DownElsewhere:
    case EventKind::UpUnheard:
      if (validKey) headless.physicallyDown[e.code] = e.kind == EventKind::DownElsewhere;
      break;
    case EventKind::Touch:
    case EventKind::TouchUp:
      events::OnTouch(e.code, e.kind == EventKind::Touch);
      break;
    case EventKind::FocusLost:
    case EventKind::FocusGained:
      events::OnFocusChange(e.kind == EventKind::FocusGained,
                            headless.blind ? nullptr : headless.physicallyDown);
      break;
    case EventKind::Pad:
      events::OnPadState(e.code, e.pad);
      break;
    case EventKind::PadGone:
      events::OnPadGone(e.code);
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

// Frames are read back as the desktop holds them.
extern const bool FRAME_IN_RGBA = false;

bool OpenWindow(const std::string&, int, int, std::string*) {
  headless.windowOpen = true;
  return true;
}

uint32_t* BeginFrame(int* pitch) {
  if (!headless.presented)
    headless.presented = std::make_unique<uint32_t[]>(CANVAS_WIDTH * CANVAS_HEIGHT);
  *pitch = CANVAS_WIDTH;
  return headless.presented.get();
}

void ShowFrame(const Box*, int) {
  ++headless.presentCount;
  headless.lastPresentMs = headless.now;
}

void CloseWindow() {
  headless.windowOpen = false;
}

int64_t NowMs() {
  return headless.origin + headless.now;
}

void ProcessEvents() {
  while (!headless.queue.empty() && headless.queue.begin()->first <= headless.now) {
    Scheduled e = headless.queue.begin()->second;
    headless.queue.erase(headless.queue.begin());
    Deliver(e);
  }
  ++headless.queries;
  while (!headless.atQuery.empty() && headless.atQuery.begin()->first <= headless.queries) {
    Scheduled e = headless.atQuery.begin()->second;
    headless.atQuery.erase(headless.atQuery.begin());
    Deliver(e);
  }
}

void WaitEvents(int64_t deadlineMs) {
  int64_t deadline = deadlineMs - headless.origin;
  if (!headless.queue.empty()) deadline = std::min(deadline, headless.queue.begin()->first);
  headless.now = std::max(headless.now, deadline);
  ProcessEvents();
}

}  // namespace host

namespace testing {

void Reset(int32_t clockStart) {
  detail::ResetWindow();
  detail::ResetKeyboard();
  detail::ResetPads();
  detail::ResetTimers();
  detail::ResetRandom();
  detail::ResetCanvas();
  headless = {};
  headless.origin = clockStart;
}

void Schedule(int64_t atMs, EventKind kind, int code) {
  headless.queue.emplace(atMs, Scheduled{kind, code, {}, code});
}

void ScheduleKey(int64_t atMs, EventKind kind, int key, int code) {
  headless.queue.emplace(atMs, Scheduled{kind, code, {}, key});
}

void ScheduleAtQuery(int n, EventKind kind, int code) {
  headless.atQuery.emplace(headless.queries + std::max(n, 1), Scheduled{kind, code, {}, code});
}

void SchedulePad(int64_t atMs, int id, const pad::PadState& state) {
  headless.queue.emplace(atMs, Scheduled{EventKind::Pad, id, state, 0});
}

void Stall(int64_t ms) {
  headless.now += std::max<int64_t>(ms, 0);
}

int64_t Now() {
  return headless.now;
}

void SayNoKeysAtFocus() {
  headless.blind = true;
}

int PresentCount() {
  return headless.presentCount;
}

int64_t LastPresentMs() {
  return headless.lastPresentMs;
}

uint32_t PresentedPixel(int x, int y) {
  if (!headless.presented || x < 0 || x >= CANVAS_WIDTH || y < 0 || y >= CANVAS_HEIGHT) return 0;
  return headless.presented[y * CANVAS_WIDTH + x] & 0xFFFFFF;
}

bool WindowOpen() {
  return headless.windowOpen;
}

void ScriptRand(const std::vector<int>& values) {
  headless.scripted.assign(values.begin(), values.end());
  detail::LendIntSource(ScriptedInt);
}

uint32_t PixelAt(int x, int y) {
  return detail::CanvasPixel(x, y);
}

int OvalVertexCount(double rx, double ry) {
  return detail::OvalVertexCount(rx, ry);
}

}  // namespace testing
}  // namespace kit
