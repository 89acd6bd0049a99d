// Peak resident memory after a given span of play on the headless host, as
// fast as the machine runs it: keys go down and up at random (the same
// sequence every run), so flights start, fly with flames, crash and restart,
// and rules change. Comparing a short span with a long one shows growth.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "driver.h"
#include "game.h"
#include "invariants.h"
#include "kit.h"

namespace {

// Kilobytes from a "Name:   1234 kB" line of /proc/self/status; -1 if missing.
long StatusKb(const char* name) {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long kb = -1;
  const size_t len = std::strlen(name);
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, name, len) == 0 && line[len] == ':') kb = std::atol(line + len + 1);
  std::fclose(f);
  return kb;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10;
  const int64_t endMs = static_cast<int64_t>(seconds * 1000);
  driver::FreshGame(100000);
  std::mt19937 keyDice(12345);
  std::bernoulli_distribution toggle(0.08);  // about a quarter of a second per hold
  bool held[NUM_KEYS] = {};
  long frames = 0, flights = 0, violations = 0;
  size_t maxFlames = 0;
  invariants::Watch watch;
  while (driver::Now() < endMs && KeepRunning()) {
    const int64_t now = driver::Now();
    for (int i = 0; i < NUM_KEYS; ++i) {
      if (!toggle(keyDice)) continue;
      held[i] = !held[i];
      (held[i] ? driver::Press : driver::Release)(now + 1, game.keyCodes[i]);
    }
    const invariants::Before before = invariants::Observe();
    RunFrame();
    // The run is only a measurement if the game stayed sound throughout.
    invariants::Check(watch, before, [&](const char* what) {
      if (++violations <= 3) std::fprintf(stderr, "peak_memory: frame %ld: %s\n", frames, what);
    });
    if (!before.flying && game.gameState == STATE_PLAYING) ++flights;
    maxFlames = std::max(maxFlames, game.flameList.size());
    ++frames;
  }
  std::printf("virtual_s=%.1f frames=%ld flights=%ld max_flames=%zu best_ms=%d VmHWM_kB=%ld\n",
              driver::Now() / 1000.0, frames, flights, maxFlames, static_cast<int>(game.bestTime),
              StatusKb("VmHWM"));
  return violations ? 1 : 0;
}
