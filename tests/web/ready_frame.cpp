// Writes the headless host's picture of the game's ready screen as a binary
// PPM, for the browser test to hold the page's canvas against: the drawing
// code is shared, so the two must be equal pixel for pixel.
//   web_ready_frame OUT.ppm
#include <cstdio>

#include "game.h"
#include "kit.h"
#include "testing.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT.ppm\n", argv[0]);
    return 2;
  }
  kit::testing::Reset();
  StartUp();
  // The reset frame, then the first frame of the ready state, with its prompt.
  for (int frame = 0; frame < 2; ++frame) {
    if (!KeepRunning()) return 1;
    RunFrame();
  }
  if (game.gameState != STATE_READY) {
    std::fprintf(stderr, "the game is not at its ready screen\n");
    return 1;
  }
  std::FILE* out = std::fopen(argv[1], "wb");
  if (!out) {
    std::perror(argv[1]);
    return 1;
  }
  std::fprintf(out, "P6\n%d %d\n255\n", kit::CANVAS_WIDTH, kit::CANVAS_HEIGHT);
  for (int y = 0; y < kit::CANVAS_HEIGHT; ++y) {
    for (int x = 0; x < kit::CANVAS_WIDTH; ++x) {
      uint32_t p = kit::testing::PresentedPixel(x, y);
      unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16),
                              static_cast<unsigned char>(p >> 8), static_cast<unsigned char>(p)};
      std::fwrite(rgb, 1, 3, out);
    }
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
