// The clock and the periodic timer. Ticks are derived from the time elapsed
// since the timer was made, never counted from wake-ups, so a late wake-up or
// a stall of minutes loses no tick and the rate cannot drift.
#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

#include "host.h"
#include "internal.h"
#include "kit.h"

namespace kit {

struct TTimer {
  int64_t startMs;
  int64_t periodMs;
  int64_t reported;  // ticks already handed out by Wait
};

namespace {

struct Timers {
  std::vector<std::unique_ptr<TTimer>> made;  // each lives until the program ends
};

Timers timers;

[[gnu::hot]] int64_t TicksSoFar(const TTimer& t) {
  return (host::NowMs() - t.startMs) / t.periodMs;
}

}  // namespace

namespace detail {
void ResetTimers() {
  timers = {};
}
}  // namespace detail

[[gnu::hot]] int32_t Millisecs() {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(host::NowMs())));
}

TTimer* CreateTimer(double ticksPerSecond) {
  double period = ticksPerSecond > 0 ? 1000.0 / ticksPerSecond : 1000.0;
  int64_t periodMs = period >= 1 && period < 1e9 ? static_cast<int64_t>(period) : 1;
  timers.made.push_back(std::make_unique<TTimer>(TTimer{host::NowMs(), periodMs, 0}));
  return timers.made.back().get();
}

[[gnu::hot]] int Wait(TTimer* timer) {
  detail::ShowDrawnFrame();
  // Always block once, even when ticks are already due, as a message loop would.
  int64_t now = 0;
  do {
    int64_t nextTick = timer->startMs + (TicksSoFar(*timer) + 1) * timer->periodMs;
    host::WaitEvents(nextTick);
    now = TicksSoFar(*timer);
  } while (now <= timer->reported);
  int64_t ticks = now - timer->reported;
  timer->reported = now;
  return ticks > INT_MAX ? INT_MAX : static_cast<int>(ticks);
}

namespace detail {

bool TimeToAsk(int64_t nowMs, int64_t* lastAskMs) {
  if (nowMs == *lastAskMs) return false;
  *lastAskMs = nowMs;
  return true;
}

[[gnu::hot]] int64_t WaitFor(int64_t deadlineMs, int64_t nowMs) {
  return std::clamp<int64_t>(deadlineMs - nowMs, 1, INT_MAX);
}

}  // namespace detail
}  // namespace kit
