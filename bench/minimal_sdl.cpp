// The least a 50 Hz SDL window can do: clear an 800x600 streaming texture in
// place and present it, every 20 ms, sleeping in SDL's event wait in between.
// Its CPU use is what the game's is measured against.
#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace {

constexpr int WIDTH = 800, HEIGHT = 600;
constexpr Uint64 PERIOD_MS = 20;

// False once Escape or a close request arrived.
bool Handle(const SDL_Event& e) {
  if (e.type == SDL_QUIT) return false;
  if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE) return false;
  return !(e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_ESCAPE);
}

}  // namespace

int main(int, char**) {
  // The same choice as the game's host: SDL's software renderer, presenting
  // through the window's own framebuffer rather than OpenGL.
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "minimal_sdl: SDL_Init failed: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow("minimal_sdl", SDL_WINDOWPOS_CENTERED,
                                        SDL_WINDOWPOS_CENTERED, WIDTH, HEIGHT, SDL_WINDOW_SHOWN);
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
  SDL_Texture* texture = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                                      SDL_TEXTUREACCESS_STREAMING, WIDTH, HEIGHT)
                                  : nullptr;
  if (!texture) {
    std::fprintf(stderr, "minimal_sdl: cannot open the window: %s\n", SDL_GetError());
    return 1;
  }
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);

  const Uint64 start = SDL_GetTicks64();
  Uint64 frame = 0;
  for (bool running = true; running;) {
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture, nullptr, &pixels, &pitch) == 0) {
      for (int y = 0; y < HEIGHT; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<char*>(pixels) + y * pitch);
        std::fill(row, row + WIDTH, 0xFF000000u);
      }
      SDL_UnlockTexture(texture);
    }
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
    // Sleep in the event wait until the next 20 ms boundary; a late frame
    // skips the boundaries already past rather than running to catch up.
    frame = std::max(frame + 1, (SDL_GetTicks64() - start) / PERIOD_MS + 1);
    const Uint64 due = start + frame * PERIOD_MS;
    SDL_Event e;
    for (Uint64 now = SDL_GetTicks64(); running && now < due; now = SDL_GetTicks64()) {
      if (SDL_WaitEventTimeout(&e, static_cast<int>(due - now))) running = Handle(e);
      while (running && SDL_PollEvent(&e)) running = Handle(e);
    }
  }
  SDL_DestroyTexture(texture);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
