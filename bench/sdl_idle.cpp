// The least an idle SDL window of the game's size can cost: 800x600, black,
// presented once and again only when exposed, sleeping once a tick as the
// game's host does on X11: one epoll_wait on the X connection to the next
// 20 ms boundary, SDL pumped only when the connection had something, or
// every 10 s for SDL's chores. With pads, it also listens for pads as the
// game does: SDL's game controllers started with the game's hints, and
// about once a second, when nothing came, SDL asked to look for one. The
// idle game pays all of this besides its own frame: its floor.
// Escape or a close request ends it.
#include <SDL.h>
#include <SDL_syswm.h>
#include <sys/epoll.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int WIDTH = 800, HEIGHT = 600;
constexpr int64_t PERIOD_NS = 20'000'000;
constexpr int64_t PAD_LOOK_NS = 1'000'000'000, CHORE_NS = 10'000'000'000;

int64_t NowNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

void Present(SDL_Window* window) {
  SDL_Surface* s = SDL_GetWindowSurface(window);
  if (!s) return;
  SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
  SDL_UpdateWindowSurface(window);
}

// Reads every queued event; false once Escape or a close request came.
bool Drain(SDL_Window* window) {
  SDL_Event e;
  bool running = true;
  while (SDL_PollEvent(&e)) {
    if (e.type == SDL_QUIT || (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_ESCAPE))
      running = false;
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED) Present(window);
  }
  return running;
}

bool Queued() {
  SDL_Event e;
  return SDL_PeepEvents(&e, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool pads = argc == 2 && std::strcmp(argv[1], "pads") == 0;
  if (argc > 2 || (argc == 2 && !pads)) {
    std::fprintf(stderr, "usage: sdl_idle [pads]\n");
    return 2;
  }
  // The game's hints, where they bear on an idle window and its pads.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  setenv("XCOMPOSEFILE", "/dev/null", 0);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "sdl_idle: SDL_Init failed: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow("sdl_idle", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        WIDTH, HEIGHT, SDL_WINDOW_SHOWN);
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
    std::fprintf(stderr, "sdl_idle: no window on an X display: %s\n", SDL_GetError());
    return 1;
  }
  Display* display = info.info.x11.display;
  const int watch = epoll_create1(EPOLL_CLOEXEC);
  epoll_event want{};
  want.events = EPOLLIN;
  if (watch < 0 || epoll_ctl(watch, EPOLL_CTL_ADD, ConnectionNumber(display), &want) != 0) {
    std::fprintf(stderr, "sdl_idle: cannot watch the X connection\n");
    return 1;
  }
  if (pads) SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
  Present(window);
  bool running = Drain(window), quiet = false;
  int64_t due = NowNs() + PERIOD_NS, lastLook = NowNs(), lastChore = lastLook;
  while (running) {
    int64_t now = NowNs();
    if (now >= due) due += (now - due) / PERIOD_NS * PERIOD_NS + PERIOD_NS;
    // After a pump, Xlib may hold what it read; once quiet, only the socket.
    bool came = !quiet && XPending(display) > 0;
    epoll_event ready;
    if (!came)
      came = epoll_wait(watch, &ready, 1, static_cast<int>((due - now + 999'999) / 1'000'000)) != 0;
    now = NowNs();
    if (!came && pads && now - lastLook >= PAD_LOOK_NS) {
      lastLook = now;
      SDL_GameControllerUpdate();
      came = Queued();
    }
    quiet = !came && now - lastChore < CHORE_NS;
    if (quiet) continue;
    lastChore = now;
    running = Drain(window);
  }
  if (pads) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
