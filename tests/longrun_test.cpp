// Long runs on the headless host: a day of play across the clock's 32-bit
// wrap, a ten-minute stall in mid-flight, and memory over hours of play.
#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "invariants.h"
#include "scenario.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

#ifdef SKARVEL_SANITIZED
constexpr bool SANITIZED = true;
// Every frame costs about ten times as much: an hour, the wrap in its middle.
constexpr int64_t RUN_MS = 3'600'000;
constexpr int64_t WRAP_WINDOW_MS = 60'000;
#else
constexpr bool SANITIZED = false;
constexpr int64_t RUN_MS = 86'400'000;
// Flown at one tick per frame on either side of the wrap.
constexpr int64_t WRAP_WINDOW_MS = 300'000;
#endif

constexpr int THRUSTERS[] = {'D', 'F', 'J', 'K'};

long StatusKiB(const char* field) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(line.find(':') + 1));
  return -1;
}

// Starts a fresh peak: VmHWM drops to the current VmRSS.
bool ResetPeak() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5\n";
  out.close();
  return static_cast<bool>(out);
}

size_t HeapInUse() {
#if defined(__GLIBC__)
  malloc_trim(0);
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
#else
  return 0;
#endif
}

double SecondsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

// Plays from the outside like a person: taps to start, flies at random, by
// steering or in slow frames, lets the craft fall out, idles, again. Every
// key event lands at the current instant and every stall is whole ticks, so
// frames stay on tick boundaries and the checks below can be exact.
class LongRunTest : public Scenario {
 protected:
  enum class Style { Random, Pilot, SlowFrames };

  struct Options {
    int64_t untilMs;       // virtual time to play to
    int64_t maxIdleMs;     // longest wait on the ready screen
    bool slowFrames;       // some flights with several ticks per frame
    int64_t wrapAt = -1;   // virtual time of the clock's wrap
    int64_t windowMs = 0;  // steered at one tick per frame this close to it
  };

  struct Figures {
    long long frames = 0, oneTickFrames = 0, flights = 0, changes = 0, changesOnTime = 0;
    long long changesAcrossWrap = 0, bandChecks = 0;
    size_t mostFlames = 0, mostFlamesOneTick = 0;
  } fig;

  std::mt19937 rng{20240229};
  int violations = 0;
  std::string failures;

  uint32_t Below(uint32_t n) { return rng() % n; }

  void Check(bool ok, const char* what) {
    if (ok || ++violations > 10) return;
    std::ostringstream out;
    out << "at " << Now() << " ms (frame " << fig.frames << "): " << what << "\n";
    failures += out.str();
  }

  void Hold(int mask) {
    for (int i = 0; i < NUM_KEYS; ++i) {
      const bool want = mask >> i & 1;
      if (want == bool(holding_ >> i & 1)) continue;
      kit::testing::Schedule(Now(), want ? EventKind::Press : EventKind::Release, THRUSTERS[i]);
    }
    holding_ = mask;
  }

  // One frame after a stall of stallMs, and every check on it.
  void Step(int64_t stallMs) {
    Stall(stallMs);
    Check(KeepRunning(), "the game ended");
    const int before = game.gameState;
    fig.oneTickFrames += game.pendingTicks == 1;
    const invariants::Before seen = invariants::Observe();
    const int ticks = seen.ticks;
    if (ticks > 1) lastMultiTick_ = fig.frames + 1;
    const int64_t now = Now();
    const int32_t clock = seen.clock;
    const int32_t due = seen.due;
    const bool steady = now - lastNow_ == TICK_MS;  // one tick after the last frame
    lastNow_ = now;

    RunFrame();

    ++fig.frames;
    invariants::Check(watch_, seen, [this](const char* what) { Check(false, what); });
    const size_t flames = game.flameList.size();
    fig.mostFlames = std::max(fig.mostFlames, flames);
    if (fig.frames - lastMultiTick_ >= FLAME_LIFE) {
      Check(flames <= 4u * FLAME_LIFE, "more than four flames a tick for 128 frames");
      fig.mostFlamesOneTick = std::max(fig.mostFlamesOneTick, flames);
    }

    if (before == STATE_READY && game.gameState == STATE_PLAYING) {
      ++fig.flights;
      flightStart_ = now;
      stallAtStart_ = stallMs;
      flightTicks_ = 0;
      flightChanges_ = 0;
      lastChange_ = INT64_MIN / 2;
      Check(game.startTime == clock && game.nextChange == kit::ClockAdd(clock, RULE_PERIOD_MS),
            "flight started at the wrong time");
    }
    if (before != STATE_PLAYING) return;

    flightTicks_ += ticks;
    // The virtual clock never wraps; the game's does.
    Check(game.elapsed == now - flightStart_, "flight time is not the time flown");
    Check(game.elapsed == TICK_MS * flightTicks_ + stallMs - stallAtStart_,
          "flight time does not match the ticks run");
    if (game.nextChange != due) {
      ++flightChanges_;
      ++fig.changes;
      lastChange_ = now;
      Check(due == kit::ClockAdd(game.startTime, RULE_PERIOD_MS * flightChanges_),
            "a change was due at the wrong time");
      Check(!steady || clock == due, "a change late at one tick per frame");
      Check(game.messageUntil == kit::ClockAdd(clock, MESSAGE_MS), "message not for two seconds");
      fig.changesOnTime += clock == due;
      fig.changesAcrossWrap += due < game.startTime;  // later on the clock, smaller as a number
    }
    if (game.gameState != STATE_PLAYING) {
      return;
    }
    const int32_t remaining = kit::ClockDiff(game.nextChange, clock);
    Check(remaining > 0 && remaining <= RULE_PERIOD_MS, "countdown out of 0..5 s");

    if (options_.wrapAt >= 0 && std::abs(now - options_.wrapAt) <= 10 * TICK_MS) {
      // The times drawn across the wrap, against the texts they should be.
      ++fig.bandChecks;
      const int64_t left = flightStart_ + RULE_PERIOD_MS * (flightChanges_ + 1) - now;
      const std::u16string countdown = u"SKARVEL in " + FormatTime(static_cast<int32_t>(left), 0);
      const std::u16string message = now - lastChange_ <= MESSAGE_MS ? game.message : u"";
      Check(BandDiffers({FormatTime(static_cast<int32_t>(now - flightStart_), 1)}, 560, 300, 540,
                        500, 584) == 0,
            "flight time drawn wrong");
      Check(
          BandDiffers({left < COUNTDOWN_MS ? countdown : u"", message}, 275, 0, 263, 800, 296) == 0,
          "countdown or message drawn wrong");
    }
  }

  // Plays until options.untilMs, then lets the last flight end and its flames burn out.
  void Play(const Options& options) {
    options_ = options;
    Style style = Style::Random;
    int64_t idleLeft = 0;
    int flightFrames = 0, steerFrames = 0, ticksPerFrame = 1, mask = 0;
    for (;;) {
      const int64_t wrapAt = options.wrapAt, window = options.windowMs;
      const bool inWindow = wrapAt >= 0 && std::abs(Now() - wrapAt) < window;
      const bool over = Now() >= options.untilMs;
      if (game.gameState == STATE_READY && over && game.flameList.empty()) return;
      if (game.gameState == STATE_READY && !over && idleLeft > 0 && !inWindow) {
        int64_t stall = std::min<int64_t>(idleLeft, 60'000);
        // Wake up in time to fly through the wrap.
        if (wrapAt >= 0 && Now() < wrapAt - window)
          stall = std::min(stall, wrapAt - window - Now());
        idleLeft -= stall;
        Hold(0);
        Step(stall);
      } else if (game.gameState == STATE_READY && !over && holding_ == 0) {
        Hold(1 << Below(NUM_KEYS));  // the tap that starts a flight
        const uint32_t r = Below(10);
        style = inWindow || r < 3             ? Style::Pilot
                : options.slowFrames && r < 5 ? Style::SlowFrames
                                              : Style::Random;
        flightFrames = 0;
        steerFrames = inWindow ? static_cast<int>((wrapAt + window - Now()) / TICK_MS)
                               : 250 + static_cast<int>(Below(1250));
        ticksPerFrame = style == Style::SlowFrames ? 2 + Below(7) : 1;
        Step(0);
      } else if (game.gameState == STATE_PLAYING) {
        ++flightFrames;
        if (over || flightFrames == 1) {
          mask = 0;  // and the tap's key is let go
        } else if (style != Style::Random) {
          const int key = flightFrames < steerFrames ? driver::PilotKey() : -1;
          mask = key < 0 ? 0 : 1 << key;
        } else if (Below(15) == 0) {
          mask = flightFrames < 6000 ? Below(16) : 0;
        }
        Hold(mask);
        Step(TICK_MS * (ticksPerFrame - 1));
      } else {  // the over and reset frames, and the ready screen at the end
        Hold(mask = 0);
        if (game.gameState != STATE_READY)
          idleLeft = TICK_MS * static_cast<int64_t>(Below(options.maxIdleMs / TICK_MS + 1));
        Step(0);
      }
    }
  }

 private:
  Options options_{};
  int holding_ = 0;
  invariants::Watch watch_;
  int64_t lastNow_ = -TICK_MS;
  long long lastMultiTick_ = 0;  // the last frame that ran several ticks in flight
  int64_t flightStart_ = 0, stallAtStart_ = 0, lastChange_ = 0;
  long long flightTicks_ = 0;
  int flightChanges_ = 0;
};

TEST_F(LongRunTest, ADayOfPlayAcrossTheClockWrap) {
  const int64_t wrapAt = RUN_MS / 2;
  clockStart = kit::ClockAdd(INT32_MIN, static_cast<int32_t>(-wrapAt));
  Start();
  kit::SeedRnd(86400);
  const auto began = std::chrono::steady_clock::now();
  Play({.untilMs = RUN_MS,
        .maxIdleMs = 720'000,
        .slowFrames = true,
        .wrapAt = wrapAt,
        .windowMs = WRAP_WINDOW_MS});
  const double seconds = SecondsSince(began);

  std::printf(
      "longrun: %.1f h of game time (%lld ticks) in %lld frames (%lld at one tick per frame), "
      "%lld flights, %lld rule changes (%lld at the due instant, %lld due across the wrap), "
      "%lld band checks at the wrap, most flames %zu (%zu at one tick per frame), "
      "%d violations, %.1f s\n",
      Now() / 3.6e6, static_cast<long long>(Now() / TICK_MS), fig.frames, fig.oneTickFrames,
      fig.flights, fig.changes, fig.changesOnTime, fig.changesAcrossWrap, fig.bandChecks,
      fig.mostFlames, fig.mostFlamesOneTick, violations, seconds);
  RecordProperty("frames", static_cast<int>(fig.frames));
  RecordProperty("violations", violations);
  EXPECT_EQ(violations, 0) << failures;
  EXPECT_GE(Now(), RUN_MS);
  EXPECT_LT(kit::Millisecs(), 0) << "the clock never wrapped";
  EXPECT_GT(fig.flights, 5 * RUN_MS / 3'600'000) << "five flights an hour at least";
  EXPECT_GT(fig.changesAcrossWrap, 0) << "no flight with a change due across the wrap";
  EXPECT_EQ(fig.bandChecks, 21) << "not in flight through the wrap";
  EXPECT_GT(fig.changesOnTime, fig.changes / 2);
  EXPECT_LE(fig.mostFlamesOneTick, 4u * 128) << "four per tick, each for 128 frames";
  EXPECT_GT(fig.mostFlamesOneTick, 0u);
}

TEST_F(LongRunTest, ATenMinuteStallInFlightIsCaughtUpTickForTick) {
  StartFlight();
  const int32_t start = game.startTime;
  const int64_t flightStart = kit::ClockDiff(start, clockStart);  // virtual time
  game.gravity = 0;
  game.spin = 0;
  // A whole number of 1/1024 px per tick: the craft's x counts the ticks run, exactly.
  game.craftVX = 1.0 / 1024;
  std::vector<int> draws;
  for (int i = 0; i < 200; ++i) draws.insert(draws.end(), {11, 0, 1});  // D and F swap, again
  kit::testing::ScriptRand(draws);

  long long ticksRun = 0;
  std::vector<int> changedIn;  // frames after the stall that made a change
  auto frame = [&](int n) {
    const int32_t due = game.nextChange;
    ticksRun += game.pendingTicks;
    Frames(1);
    if (game.nextChange != due) changedIn.push_back(n);
    ASSERT_EQ(game.craftX, 400 + ticksRun / 1024.0) << "frame " << n;
    ASSERT_EQ(ticksRun + game.pendingTicks, (Now() - flightStart) / 20) << "frame " << n;
  };
  for (int n = -100; n < 0 && !HasFatalFailure(); ++n) frame(n);
  EXPECT_EQ(game.elapsed, 2000);
  ASSERT_TRUE(changedIn.empty());

  Stall(600'000);
  frame(0);
  EXPECT_EQ(game.elapsed, 602'020) << "the stall counts as flight time";
  EXPECT_EQ(game.pendingTicks, 30'001) << "the stall's ticks, all of them, for the next frame";
  const long long before = ticksRun;
  frame(1);
  EXPECT_EQ(ticksRun - before, 30'001);
  EXPECT_EQ(game.pendingTicks, 1);
  EXPECT_EQ(game.elapsed, 20 * ticksRun) << "flight time and ticks agree again";

  std::vector<int32_t> dueAfter;
  for (int n = 2; n < 160 && !HasFatalFailure(); ++n) {
    frame(n);
    if (n < 125) dueAfter.push_back(kit::ClockDiff(game.nextChange, start));
    if (n == 120) {
      // The first frame after the catch-up, drawn at 10:04.42 of flight.
      ASSERT_EQ(game.elapsed, 604'420);
      EXPECT_EQ(BandDiffers({u"10:04.4"}, 560, 300, 540, 500, 584), 0) << "flight time";
      EXPECT_EQ(BandDiffers({u"SKARVEL in 0.5", u"SWITCHED F AND D"}, 275, 0, 263, 800, 296), 0)
          << "countdown at 0.58 s and the 120th change's message";
    }
  }
  std::vector<int32_t> expected;
  for (int n = 2; n < 125; ++n) expected.push_back(std::min(5000 * (n + 2), 605'000));
  EXPECT_EQ(dueAfter, expected) << "one change per frame until the next is in the future";
  std::vector<int> changes;
  for (int n = 0; n < 120; ++n) changes.push_back(n);
  changes.push_back(149);  // 605 s of flight, on the dot
  EXPECT_EQ(changedIn, changes);
  EXPECT_EQ(game.gameState, STATE_PLAYING);
}

TEST_F(LongRunTest, MemoryStaysFlatOverHoursOfPlay) {
  if (SANITIZED) GTEST_SKIP() << "the sanitizers' shadow memory makes resident sizes meaningless";
  kit::SeedRnd(3);
  const bool peakKnown = ResetPeak();
  const auto began = std::chrono::steady_clock::now();
  Play({.untilMs = 120'000, .maxIdleMs = 5'000, .slowFrames = false});
  const double shortSeconds = SecondsSince(began);
  const long shortFrames = fig.frames;
  const size_t heapShort = HeapInUse();
  const long peakShort = StatusKiB("VmHWM:");

  ResetPeak();
  const long rssShort = StatusKiB("VmRSS:");
  Play({.untilMs = 4 * 3'600'000, .maxIdleMs = 300'000, .slowFrames = false});
  const double longSeconds = SecondsSince(began) - shortSeconds;
  const long peakLong = StatusKiB("VmHWM:");
  const size_t heapLong = HeapInUse();
  const long rssLong = StatusKiB("VmRSS:");

  std::printf(
      "memory: short run 2 min, %ld frames, %.1f s: peak %ld KiB, heap %zu B; long run 4 h, "
      "%lld frames, %.1f s: peak %ld KiB, resident %ld -> %ld KiB, heap %zu B\n",
      shortFrames, shortSeconds, peakShort, heapShort, fig.frames - shortFrames, longSeconds,
      peakLong, rssShort, rssLong, heapLong);
  EXPECT_EQ(violations, 0) << failures;
  EXPECT_GT(fig.frames - shortFrames, 5 * shortFrames);
  ASSERT_GT(rssLong, 0) << "no /proc/self/status";
  EXPECT_LT(rssLong - rssShort, 1024) << "KiB";
  if (peakKnown) {
    EXPECT_LT(peakLong - rssShort, 1024) << "KiB";
  }
  if (heapShort) {
    EXPECT_LT(static_cast<long>(heapLong - heapShort), 64 * 1024) << "bytes";
  }
}
