// Preloaded into a program under measurement (LD_PRELOAD): notes the time of
// every present SDL is asked for, and at exit writes to $PRESENT_LOG the
// start-up time (first present since $PRESENT_LOG_EXEC_NS, a CLOCK_REALTIME
// stamp taken just before the exec) and then each present's CLOCK_MONOTONIC
// time in nanoseconds, one a line.
#include <SDL.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

struct Log {
  std::vector<long long> presents;
  long long firstRealtimeNs = -1;
  Log() { presents.reserve(1 << 18); }
  ~Log() {
    const char* path = std::getenv("PRESENT_LOG");
    const char* exec = std::getenv("PRESENT_LOG_EXEC_NS");
    FILE* f = path ? std::fopen(path, "w") : nullptr;
    if (!f) return;
    long long startup = exec && firstRealtimeNs >= 0 ? firstRealtimeNs - std::atoll(exec) : -1;
    std::fprintf(f, "startup_ns %lld\n", startup);
    for (long long t : presents) std::fprintf(f, "%lld\n", t);
    std::fclose(f);
  }
};

Log log;

long long Now(clockid_t clock) {
  timespec ts;
  clock_gettime(clock, &ts);
  return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

void Note() {
  if (log.firstRealtimeNs < 0) log.firstRealtimeNs = Now(CLOCK_REALTIME);
  if (log.presents.size() < log.presents.capacity()) log.presents.push_back(Now(CLOCK_MONOTONIC));
}

template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int SDL_UpdateWindowSurface(SDL_Window* w) {
  static auto next = Next<int (*)(SDL_Window*)>("SDL_UpdateWindowSurface");
  int r = next(w);
  Note();
  return r;
}

int SDL_UpdateWindowSurfaceRects(SDL_Window* w, const SDL_Rect* rects, int n) {
  static auto next =
      Next<int (*)(SDL_Window*, const SDL_Rect*, int)>("SDL_UpdateWindowSurfaceRects");
  int r = next(w, rects, n);
  Note();
  return r;
}

void SDL_RenderPresent(SDL_Renderer* r) {
  static auto next = Next<void (*)(SDL_Renderer*)>("SDL_RenderPresent");
  next(r);
  Note();
}
}
