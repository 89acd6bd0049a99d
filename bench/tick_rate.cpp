// The real host's tick rate: a 50 Hz kit timer waited on in a window, as the
// game's loop does, counted against the wall clock for a given number of
// seconds. Each frame moves a dot so every frame is really presented.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "kit.h"

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 60;
  kit::SetAppTitle(u"tick_rate");
  kit::Graphics(800, 600, 0, 60, 0);
  kit::TTimer* timer = kit::CreateTimer(50);
  using Clock = std::chrono::steady_clock;
  // Counting starts at the first tick, so the opening of the window is not in it.
  kit::Wait(timer);
  const Clock::time_point start = Clock::now();
  long ticks = 0, waits = 0, late = 0;
  double elapsed = 0;
  for (int x = 0; elapsed < seconds && !kit::AppTerminate() && !kit::KeyDown(kit::KEY_ESCAPE);
       x = (x + 1) % 800) {
    kit::Cls();
    kit::DrawOval(x, 300, 9, 9);
    const int n = kit::Wait(timer);
    kit::Flip(0);
    ticks += n;
    ++waits;
    if (n > 1) ++late;
    elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  }
  std::printf("seconds=%.3f ticks=%ld waits=%ld late_waits=%ld ticks_per_s=%.3f\n", elapsed, ticks,
              waits, late, ticks / elapsed);
  kit::End();
}
