// What must hold after every frame of any run, whatever the events and the
// stalls: the checks that the fuzz test, the long runs and the memory
// benchmark share. Observe the game before a frame, run it, then check.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "game.h"
#include "kit.h"
#include "testing.h"

namespace invariants {

// The game as a frame begins.
struct Before {
  bool flying;
  int ticks;  // the physics ticks the frame will run
  int held;   // thrusters held: every tick of the frame sees the keys as they are now
  int32_t clock;
  int32_t due;  // nextChange
};

// What the checks remember from frame to frame.
struct Watch {
  long long frame = 0;  // frames checked so far
  long long ticksReported = 0;
  int32_t best = 0;
  // Flames made by each of the last FLAME_LIFE frames, this frame's at frame % FLAME_LIFE.
  std::array<long long, FLAME_LIFE> made{};
};

inline Before Observe() {
  Before b{};
  b.flying = game.gameState == STATE_PLAYING;
  b.ticks = b.flying ? game.pendingTicks : 0;
  for (int key : game.keyCodes) b.held += kit::KeyDown(key);
  b.clock = kit::Millisecs();
  b.due = game.nextChange;
  return b;
}

// Checks the frame just run; fail(what) is called for each broken rule.
template <typename Fail>
void Check(Watch& w, const Before& b, Fail&& fail) {
  const long long frame = w.frame++;
  w.ticksReported += game.pendingTicks;
  w.made[frame % FLAME_LIFE] = static_cast<long long>(b.ticks) * b.held;

  if (game.gameState < STATE_RESET || game.gameState > STATE_OVER) fail("unknown state");
  std::array<int, 4> keys = game.slotKeys;
  std::sort(keys.begin(), keys.end());
  if (keys != (std::array<int, 4>{0, 1, 2, 3})) fail("slot keys not a permutation");
  if (!std::isfinite(game.craftX) || !std::isfinite(game.craftY) || !std::isfinite(game.craftVX) ||
      !std::isfinite(game.craftVY))
    fail("craft position or velocity not finite");
  if (game.bestTime < w.best) fail("best time went down");
  const int32_t bestBefore = w.best;
  w.best = game.bestTime;
  if (w.best > kit::testing::Now()) fail("best time longer than the run");
  if (b.flying && game.gameState != STATE_PLAYING) {
    // The tick that ended the flight scores it; the later ticks of its frame do not.
    if (game.bestTime < game.elapsed - TICK_MS * (b.ticks - 1))
      fail("best time below the flight just ended");
    if (game.bestTime != bestBefore && game.bestTime > game.elapsed)
      fail("best time beyond the flight just ended");
  }
  if (game.pendingTicks < 1 || w.ticksReported != kit::testing::Now() / TICK_MS)
    fail("ticks lost or made up");
  if (game.message.size() > 22) fail("message longer than any rule's");
  if (b.flying && game.elapsed != kit::ClockDiff(b.clock, game.startTime))
    fail("flight time not the clock's");
  if (b.flying && game.nextChange != b.due) {
    if (kit::ClockDiff(b.clock, b.due) < 0 ||
        game.nextChange != kit::ClockAdd(b.due, RULE_PERIOD_MS))
      fail("rule change early or not one period on");
  } else if (b.flying && kit::ClockDiff(b.clock, b.due) >= 0) {
    fail("rule change due but not made");
  }

  // Flames: lives ordered oldest first, and for every age exactly as many
  // as that frame's ticks times its held thrusters made.
  std::array<long long, FLAME_LIFE> byAge{};
  int lastLife = -1;
  bool lifeOk = true;
  for (const TFlame& f : game.flameList) {
    if (f.life < 0 || f.life > FLAME_LIFE - 1 || f.life < lastLife) {
      lifeOk = false;
      break;
    }
    lastLife = f.life;
    ++byAge[FLAME_LIFE - 1 - f.life];
  }
  if (!lifeOk) fail("flame life out of 0..127 or out of order");
  long long bound = 0;
  for (long long age = 0; age < FLAME_LIFE && age <= frame; ++age) {
    const long long m = w.made[(frame - age) % FLAME_LIFE];
    if (lifeOk && byAge[age] != m) fail("flames of some age not as many as were made");
    bound += m;
  }
  if (static_cast<long long>(game.flameList.size()) > bound) fail("more flames than made");
}

}  // namespace invariants
