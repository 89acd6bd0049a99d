// What plain SDL costs to show an 800x600 picture filling a 1440x1080 area
// of a full-screen 1920x1080 window at 50 Hz, the way a game without the
// kit's scaling would: two ways, the cheaper of which is the floor for the
// game full screen (bench/fullscreen_cpu.sh):
//   scaled_sdl renderer   a streaming texture through SDL's software
//                         renderer, filtered linearly
//   scaled_sdl surface    an 800x600 surface, SDL_BlitScaled into the
//                         window's surface
// Every frame draws a new picture (a moving band), so neither can skip work.
#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int WIDTH = 800, HEIGHT = 600;
constexpr Uint64 PERIOD_MS = 20;

bool KeepGoing(const SDL_Event& e) {
  if (e.type == SDL_QUIT) return false;
  if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE) return false;
  return !(e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_ESCAPE);
}

// Black with a white band that moves a pixel a frame.
void Draw(void* pixels, int pitch, Uint64 frame) {
  const int band = static_cast<int>(frame % HEIGHT);
  for (int y = 0; y < HEIGHT; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<char*>(pixels) + y * pitch);
    std::fill(row, row + WIDTH, std::abs(y - band) < 8 ? 0xFFFFFFFFu : 0xFF000000u);
  }
}

struct Screen {
  SDL_Window* window;
  SDL_Renderer* renderer;
  SDL_Texture* texture;
  SDL_Surface* picture;  // the surface way's 800x600
};

// The 4:3 area the picture fills, centred in the window.
SDL_Rect Area(SDL_Window* window) {
  int w = 0, h = 0;
  SDL_GetWindowSize(window, &w, &h);
  int ph = std::min(h, w * HEIGHT / WIDTH), pw = ph * WIDTH / HEIGHT;
  return {(w - pw) / 2, (h - ph) / 2, pw, ph};
}

void Show(Screen& s, Uint64 frame) {
  SDL_Rect to = Area(s.window);
  if (s.picture) {
    Draw(s.picture->pixels, s.picture->pitch, frame);
    SDL_Surface* out = SDL_GetWindowSurface(s.window);
    if (!out) return;
    SDL_BlitScaled(s.picture, nullptr, out, &to);
    SDL_UpdateWindowSurface(s.window);
    return;
  }
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(s.texture, nullptr, &pixels, &pitch) == 0) {
    Draw(pixels, pitch, frame);
    SDL_UnlockTexture(s.texture);
  }
  SDL_RenderClear(s.renderer);
  SDL_RenderCopy(s.renderer, s.texture, nullptr, &to);
  SDL_RenderPresent(s.renderer);
}

bool Open(bool surface, Screen& s) {
  s.window = SDL_CreateWindow("scaled_sdl", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, WIDTH,
                              HEIGHT, SDL_WINDOW_SHOWN | SDL_WINDOW_FULLSCREEN_DESKTOP);
  if (!s.window) return false;
  if (surface) {
    s.picture = SDL_CreateRGBSurfaceWithFormat(0, WIDTH, HEIGHT, 32, SDL_PIXELFORMAT_RGB888);
    return s.picture && SDL_GetWindowSurface(s.window);
  }
  s.renderer = SDL_CreateRenderer(s.window, -1, 0);
  s.texture = s.renderer ? SDL_CreateTexture(s.renderer, SDL_PIXELFORMAT_ARGB8888,
                                             SDL_TEXTUREACCESS_STREAMING, WIDTH, HEIGHT)
                         : nullptr;
  if (!s.texture) return false;
  SDL_SetTextureBlendMode(s.texture, SDL_BLENDMODE_NONE);
  SDL_SetTextureScaleMode(s.texture, SDL_ScaleModeLinear);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  bool surface = argc == 2 && std::strcmp(argv[1], "surface") == 0;
  if (argc != 2 || (!surface && std::strcmp(argv[1], "renderer") != 0)) {
    std::fprintf(stderr, "usage: scaled_sdl surface|renderer\n");
    return 2;
  }
  // As the game: neither way through OpenGL, which without a GPU costs many times more.
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "scaled_sdl: SDL_Init failed: %s\n", SDL_GetError());
    return 1;
  }
  Screen s{};
  if (!Open(surface, s)) {
    std::fprintf(stderr, "scaled_sdl: cannot open the window: %s\n", SDL_GetError());
    return 1;
  }
  const Uint64 start = SDL_GetTicks64();
  Uint64 frame = 0;
  for (bool running = true; running;) {
    Show(s, frame);
    // A late frame skips the 20 ms boundaries already past.
    frame = std::max(frame + 1, (SDL_GetTicks64() - start) / PERIOD_MS + 1);
    const Uint64 due = start + frame * PERIOD_MS;
    SDL_Event e;
    for (Uint64 now = SDL_GetTicks64(); running && now < due; now = SDL_GetTicks64()) {
      if (SDL_WaitEventTimeout(&e, static_cast<int>(due - now))) running = KeepGoing(e);
      while (running && SDL_PollEvent(&e)) running = KeepGoing(e);
    }
  }
  if (s.picture) SDL_FreeSurface(s.picture);
  if (s.texture) SDL_DestroyTexture(s.texture);
  if (s.renderer) SDL_DestroyRenderer(s.renderer);
  SDL_DestroyWindow(s.window);
  SDL_Quit();
  return 0;
}
