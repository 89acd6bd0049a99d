// The whole game under random event scripts: presses, releases, repeats,
// focus changes, bursts of keys, junk codes and clock stalls of up to
// minutes, with the game record's invariants checked after every frame.
#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>

#include "invariants.h"
#include "scenario.h"

namespace {

#ifdef SKARVEL_SANITIZED
constexpr int SCRIPTS = 60, FRAMES = 150;  // every frame costs about ten times as much
#else
constexpr int SCRIPTS = 1000, FRAMES = 300;
#endif

constexpr int THRUSTERS[] = {'D', 'F', 'J', 'K'};
// Never Escape: it may only end a script.
constexpr int OTHER_KEYS[] = {'A', 'Z', '0', kit::KEY_SPACE, kit::KEY_ENTER, 0, 255, 256,
                              -1,  -5,  300, 100000,         INT_MIN};
// The key code of the thruster that steers the craft home, or 0 to coast.
int PilotKeyCode() {
  const int key = driver::PilotKey();
  return key < 0 ? 0 : game.keyCodes[key];
}

class Script {
 public:
  explicit Script(uint32_t seed) : rng_(seed) {
    eventChance_ = std::array{0.02, 0.1, 0.5}[Below(3)];
    pilot_ = Below(3) == 0;
  }

  uint32_t Below(uint32_t n) { return rng_() % n; }
  bool Chance(double p) { return rng_() < p * 4294967296.0; }
  int64_t Last() const { return last_; }

  void Queue(int64_t at, EventKind kind, int code = 0) {
    kit::testing::Schedule(at, kind, code);
    last_ = std::max(last_, at);
  }

  // The events and the stall before one frame.
  void BeforeFrame() {
    const int64_t now = kit::testing::Now();
    if (Chance(eventChance_)) OneEvent(now + Below(41));
    if (Chance(0.01)) {
      const int64_t at = now + Below(20);
      for (int n = 5 + Below(36); n > 0; --n) OneEvent(at);
    }
    if (pilot_ && game.gameState == STATE_PLAYING) {
      const int key = PilotKeyCode();
      if (key != pilotKey_) {
        if (pilotKey_) Queue(now, EventKind::Release, pilotKey_);
        if (key) Queue(now, EventKind::Press, key);
        pilotKey_ = key;
      }
    }
    kit::testing::Stall(StallMs());
  }

 private:
  int AnyKey() { return Below(3) ? THRUSTERS[Below(4)] : OTHER_KEYS[Below(std::size(OTHER_KEYS))]; }

  void OneEvent(int64_t at) {
    const uint32_t r = Below(100);
    if (r < 40) {
      const int key = THRUSTERS[Below(4)];
      Queue(at, EventKind::Press, key);
      if (Chance(0.7)) Queue(at + Below(1501), EventKind::Release, key);
    } else if (r < 55) {
      Queue(at, EventKind::Release, THRUSTERS[Below(4)]);
    } else if (r < 65) {
      Queue(at, EventKind::Repeat, AnyKey());
    } else if (r < 80) {
      Queue(at, std::array{EventKind::Press, EventKind::Release}[Below(2)], AnyKey());
    } else if (r < 88) {
      Queue(at, EventKind::FocusLost);
    } else if (r < 96) {
      Queue(at, EventKind::FocusGained);
    } else {
      Queue(at, EventKind::Expose);
    }
  }

  // Mostly none, sometimes a late frame, rarely a machine asleep for minutes.
  int64_t StallMs() {
    const uint32_t r = Below(100000);
    if (r < 80000) return 0;
    if (r < 95000) return 1 + Below(60);
    if (r < 99500) return 61 + Below(2940);
    if (r < 99990) return 3001 + Below(57000);
    return 60001 + Below(240000);
  }

  std::mt19937 rng_;
  int64_t last_ = 0;
  double eventChance_;
  bool pilot_;
  int pilotKey_ = 0;
};

struct Figures {
  long long frames = 0, playing = 0, flights = 0, ruleChanges = 0, ticks = 0;
  size_t mostFlames = 0;
  int violations = 0;
};

}  // namespace

using FuzzTest = Scenario;

TEST_F(FuzzTest, RandomScriptsKeepTheGameRecordSound) {
  Figures fig;
  std::string firstFailures;
  const auto began = std::chrono::steady_clock::now();

  for (int s = 0; s < SCRIPTS; ++s) {
    const uint32_t seed = 7919u * s + 1;
    Script script(seed);
    // A quarter of the scripts cross the clock's 32-bit wrap early on.
    clockStart = script.Below(4) ? static_cast<int32_t>(script.Below(2'000'000'000))
                                 : INT32_MAX - static_cast<int32_t>(script.Below(20'000));
    Start();
    kit::SeedRnd(static_cast<int32_t>(seed));

    invariants::Watch watch;
    int frame = 0;
    int64_t endAt = -1;  // virtual time of the Escape or close request, once queued
    auto fail = [&](const char* what) {
      if (++fig.violations <= 10) {
        std::ostringstream out;
        out << "script " << s << " (seed " << seed << ") frame " << frame << " at " << Now()
            << " ms: " << what << "\n";
        firstFailures += out.str();
      }
    };

    for (;; ++frame) {
      if (frame == FRAMES) {
        // After everything else queued, so nothing can undo it.
        endAt = std::max(script.Last() + 1, Now()) + script.Below(41);
        if (script.Below(2))
          script.Queue(endAt, EventKind::Close);
        else
          script.Queue(endAt, EventKind::Press, kit::KEY_ESCAPE);
      }
      if (frame < FRAMES) script.BeforeFrame();
      const bool due = endAt >= 0 && Now() >= endAt;
      if (KeepRunning() != !due)
        fail(due ? "still running after the end was asked"
                 : "ended without Escape or a close request");
      if (due) break;
      if (frame > FRAMES + 1000) {
        fail("the end never came");
        break;
      }

      const invariants::Before before = invariants::Observe();

      RunFrame();

      ++fig.frames;
      fig.playing += before.flying;
      fig.ticks += before.ticks;
      fig.flights += !before.flying && game.gameState == STATE_PLAYING;
      fig.ruleChanges += before.flying && game.nextChange != before.due;
      invariants::Check(watch, before, fail);
      fig.mostFlames = std::max(fig.mostFlames, game.flameList.size());
    }
  }

  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  std::printf(
      "fuzz: %d scripts x %d frames (+ the ending), %lld frames, %lld in flight, %lld flights, "
      "%lld ticks, %lld rule changes, most flames %zu, %d violations, %.1f s\n",
      SCRIPTS, FRAMES, fig.frames, fig.playing, fig.flights, fig.ticks, fig.ruleChanges,
      fig.mostFlames, fig.violations, seconds);
  RecordProperty("scripts", SCRIPTS);
  RecordProperty("frames", static_cast<int>(fig.frames));
  RecordProperty("violations", fig.violations);
  EXPECT_EQ(fig.violations, 0) << firstFailures;
  // The scripts must reach what they are meant to stress.
  EXPECT_GT(fig.flights, SCRIPTS);
  EXPECT_GT(fig.ruleChanges, SCRIPTS / 4);
  EXPECT_GT(fig.mostFlames, 1000u) << "no stall in flight with a thruster held";
}
