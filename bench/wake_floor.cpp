// The least any 50 Hz program can cost: no window, no drawing, only a sleep
// to every 20 ms boundary. An idle game wakes as often, so this is how far
// its cost at the prompt can fall.
#include <time.h>

int main() {
  timespec due{};
  clock_gettime(CLOCK_MONOTONIC, &due);
  for (;;) {
    due.tv_nsec += 20'000'000;
    if (due.tv_nsec >= 1'000'000'000) {
      due.tv_nsec -= 1'000'000'000;
      ++due.tv_sec;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr);
  }
}
