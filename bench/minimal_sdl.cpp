// The least a 50 Hz SDL window can do: clear 800x600 and present it every
// 20 ms, sleeping in SDL's event wait in between. Two ways, the better of
// which is the floor the game's costs are measured against:
//   minimal_sdl surface    the window's own surface (SDL_UpdateWindowSurface)
//   minimal_sdl renderer   a streaming texture through SDL's software renderer
// With events-first after either, the window's opening events are read
// before the first present, as the game must: an Escape pressed before its
// first frame ends it. The floors of key-to-picture latency answer F with an
// orange square, drawn while it is held: with answer, at the next 50 Hz
// present, which reads the events of the tick before it; with
// answer-at-once, presented as soon as the press is read, and only then.
// With pads, it also starts SDL's game controllers, as the game does to
// listen for pads: the floor of a program that takes them.
// It skips what the game skips as it starts (Xlib's compose table, a session
// bus that cannot be found), so that its start-up leaves the game's own.
#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
// POSIX, for the bus's socket and dbus-launch.
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int WIDTH = 800, HEIGHT = 600;
constexpr Uint64 PERIOD_MS = 20;
constexpr uint32_t ANSWER = 0xFFFF8000u;  // the game's freshest flame

bool answers = false;     // F is answered at all
bool answerHeld = false;  // F is down

// False once Escape or a close request arrived.
bool Handle(const SDL_Event& e) {
  if (e.type == SDL_QUIT) return false;
  if (answers && (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) && e.key.keysym.sym == SDLK_f)
    answerHeld = e.type == SDL_KEYDOWN;
  if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE) return false;
  return !(e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_ESCAPE);
}

void Clear(void* pixels, int pitch) {
  for (int y = 0; y < HEIGHT; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<char*>(pixels) + y * pitch);
    std::fill(row, row + WIDTH, 0xFF000000u);
    if (answerHeld && y >= 250 && y < 350) std::fill(row + 350, row + 450, ANSWER);
  }
}

struct Output {
  SDL_Window* window;
  SDL_Renderer* renderer;
  SDL_Texture* texture;
  SDL_Surface* surface;
};

void Present(Output& o) {
  if (o.surface) {
    Clear(o.surface->pixels, o.surface->pitch);
    SDL_UpdateWindowSurface(o.window);
    return;
  }
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(o.texture, nullptr, &pixels, &pitch) == 0) {
    Clear(pixels, pitch);
    SDL_UnlockTexture(o.texture);
  }
  SDL_RenderCopy(o.renderer, o.texture, nullptr, nullptr);
  SDL_RenderPresent(o.renderer);
}

bool Open(bool surface, Output& o) {
  o.window = SDL_CreateWindow("minimal_sdl", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, WIDTH,
                              HEIGHT, SDL_WINDOW_SHOWN);
  if (!o.window) return false;
  if (surface) return (o.surface = SDL_GetWindowSurface(o.window)) != nullptr;
  o.renderer = SDL_CreateRenderer(o.window, -1, 0);
  o.texture = o.renderer ? SDL_CreateTexture(o.renderer, SDL_PIXELFORMAT_ARGB8888,
                                             SDL_TEXTUREACCESS_STREAMING, WIDTH, HEIGHT)
                         : nullptr;
  if (o.texture) SDL_SetTextureBlendMode(o.texture, SDL_BLENDMODE_NONE);
  return o.texture != nullptr;
}

// As the game starts: with no session bus named, none at its usual place
// and no dbus-launch where libdbus looks (its own directory, then PATH),
// SDL is told there is no bus rather than libdbus forking to search PATH.
void SkipHopelessBus() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat s {};
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS") ||
      (runtime && runtime[0] == '/' && stat((std::string(runtime) + "/bus").c_str(), &s) == 0 &&
       S_ISSOCK(s.st_mode)))
    return;
  std::string dirs = "/usr/bin";
  if (const char* path = std::getenv("PATH")) dirs = dirs + ":" + path;
  for (size_t from = 0, end; from <= dirs.size(); from = end + 1) {
    end = std::min(dirs.find(':', from), dirs.size());
    std::string dir = end > from ? dirs.substr(from, end - from) : ".";
    if (access((dir + "/dbus-launch").c_str(), X_OK) == 0) return;
  }
  setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
}

}  // namespace

int main(int argc, char** argv) {
  bool surface = argc > 1 && std::strcmp(argv[1], "surface") == 0;
  bool eventsFirst = false, pads = false, atOnce = false, answer = false,
       known = argc < 2 || surface || std::strcmp(argv[1], "renderer") == 0;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "events-first") == 0)
      eventsFirst = true;
    else if (std::strcmp(argv[i], "pads") == 0)
      pads = true;
    else if (std::strcmp(argv[i], "answer") == 0)
      answer = true;
    else if (std::strcmp(argv[i], "answer-at-once") == 0)
      atOnce = true;
    else
      known = false;
  }
  if (!known) {
    std::fprintf(stderr,
                 "usage: minimal_sdl [surface|renderer] [events-first] [pads] [answer|answer-at-once]\n");
    return 2;
  }
  answers = atOnce || answer;
  // Neither way through OpenGL: without a GPU, Mesa's costs many times more.
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // As the game starts: without Xlib's table of compose sequences, which
  // only text input would use, and which is most of SDL's start-up.
  setenv("XCOMPOSEFILE", "/dev/null", 0);
  SkipHopelessBus();
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "minimal_sdl: SDL_Init failed: %s\n", SDL_GetError());
    return 1;
  }
  Output o{};
  if (!Open(surface, o)) {
    std::fprintf(stderr, "minimal_sdl: cannot open the window: %s\n", SDL_GetError());
    return 1;
  }
  if (pads) SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
  const Uint64 start = SDL_GetTicks64();
  Uint64 frame = 0;
  bool running = true;
  SDL_Event e;
  while (eventsFirst && running && SDL_PollEvent(&e)) running = Handle(e);
  if (atOnce) Present(o);
  while (atOnce && running && SDL_WaitEvent(&e)) {
    bool was = answerHeld;
    running = Handle(e);
    if (answerHeld != was) Present(o);
  }
  while (running && !atOnce) {
    Present(o);
    // Sleep in the event wait until the next 20 ms boundary; a late frame
    // skips the boundaries already past rather than running to catch up.
    frame = std::max(frame + 1, (SDL_GetTicks64() - start) / PERIOD_MS + 1);
    const Uint64 due = start + frame * PERIOD_MS;
    for (Uint64 now = SDL_GetTicks64(); running && now < due; now = SDL_GetTicks64()) {
      if (SDL_WaitEventTimeout(&e, static_cast<int>(due - now))) running = Handle(e);
      while (running && SDL_PollEvent(&e)) running = Handle(e);
    }
  }
  if (o.texture) SDL_DestroyTexture(o.texture);
  if (o.renderer) SDL_DestroyRenderer(o.renderer);
  SDL_DestroyWindow(o.window);
  SDL_Quit();
  return 0;
}
