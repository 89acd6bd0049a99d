// The picture in windows of every size and pixel format: where it lies, how a
// shrunk pixel mixes the canvas pixels it covers, and how 16- and 30-bit
// screens get their channels. A canvas of white left of x = 401 and grey
// (0x808080) from there is written whole into memory of the window's size.
#include "picture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kit.h"

namespace {

constexpr uint32_t UNTOUCHED = 0xABABABAB;  // what the memory held before

struct Probe {
  int x, y;
  uint32_t pixel;  // in the window's format; UNTOUCHED: left as it was
};

struct Case {
  const char* what;
  int width, height;
  int bytes;
  uint32_t rmask, gmask, bmask;
  kit::host::Box place;
  int scale;
  std::vector<Probe> probes;
};

uint32_t ReadPixel(const std::vector<uint8_t>& memory, int pitch, int bytes, int x, int y) {
  uint32_t v = 0;
  std::memcpy(&v, memory.data() + y * pitch + x * bytes, bytes);
  return v;
}

TEST(Picture, EveryWindowGetsThePictureCentredScaledAndPackedForItsScreen) {
  constexpr uint32_t R = 0xFF0000, G = 0xFF00, B = 0xFF;
  const Case CASES[] = {
      {"800x600 as it is",
       800,
       600,
       4,
       R,
       G,
       B,
       {0, 0, 800, 600},
       1,
       {{400, 0, 0xFFFFFF}, {401, 599, 0x808080}}},
      {"enlarged twice, centred on the rest",
       1700,
       1300,
       4,
       R,
       G,
       B,
       {50, 50, 1600, 1200},
       2,
       // Canvas pixel 400 becomes window pixels 850 and 851, 401 starts at 852.
       {{10, 10, UNTOUCHED},
        {851, 50, 0xFFFFFF},
        {852, 51, 0x808080},
        {1649, 1249, 0x808080},
        {1650, 1250, UNTOUCHED}}},
      {"too wide to enlarge by more than one",
       2500,
       1000,
       4,
       R,
       G,
       B,
       {850, 200, 800, 600},
       1,
       {{849, 500, UNTOUCHED}, {850, 200, 0xFFFFFF}, {1649, 799, 0x808080}}},
      // 800 pixels to 600: pixel 300 covers canvas 400 whole and a third of
      // 401, so three quarters white and one quarter grey.
      {"shrunk into a square",
       600,
       600,
       4,
       R,
       G,
       B,
       {0, 75, 600, 450},
       0,
       {{0, 74, UNTOUCHED},
        {299, 75, 0xFFFFFF},
        {300, 300, 0xDFDFDF},
        {301, 524, 0x808080},
        {0, 525, UNTOUCHED}}},
      {"shrunk by half into a short window",
       1000,
       300,
       4,
       R,
       G,
       B,
       {300, 0, 400, 300},
       0,
       // Pixel 200 covers canvas 400 and 401: half white, half grey.
       {{299, 0, UNTOUCHED},
        {499, 0, 0xFFFFFF},
        {500, 299, 0xC0C0C0},
        {501, 0, 0x808080},
        {700, 0, UNTOUCHED}}},
      {"16-bit 5-6-5",
       800,
       600,
       2,
       0xF800,
       0x07E0,
       0x001F,
       {0, 0, 800, 600},
       1,
       {{0, 0, 0xFFFF}, {799, 599, 0x8410}}},
      {"16-bit 5-6-5 shrunk",
       600,
       600,
       2,
       0xF800,
       0x07E0,
       0x001F,
       {0, 75, 600, 450},
       0,
       {{0, 74, 0xABAB}, {300, 300, 0xDEFB}}},
      // Widening repeats the top bits, so white is all ones.
      {"30-bit",
       1600,
       1200,
       4,
       0x3FF00000,
       0xFFC00,
       0x3FF,
       {0, 0, 1600, 1200},
       2,
       {{0, 0, 0x3FFFFFFF}, {1599, 1199, 0x20280A02}}},
      {"30-bit blue first",
       800,
       600,
       4,
       0x3FF,
       0xFFC00,
       0x3FF00000,
       {0, 0, 800, 600},
       1,
       {{0, 0, 0x3FFFFFFF}, {799, 0, 0x20280A02}}},
  };
  std::vector<uint32_t> canvas(kit::CANVAS_WIDTH * kit::CANVAS_HEIGHT);
  for (int y = 0; y < kit::CANVAS_HEIGHT; ++y)
    for (int x = 0; x < kit::CANVAS_WIDTH; ++x)
      canvas[y * kit::CANVAS_WIDTH + x] = x < 401 ? 0xFFFFFF : 0x808080;
  for (const Case& c : CASES) {
    SCOPED_TRACE(c.what);
    kit::picture::Layout l = kit::picture::LayoutFor(c.width, c.height);
    EXPECT_EQ(l.x, c.place.x);
    EXPECT_EQ(l.y, c.place.y);
    EXPECT_EQ(l.w, c.place.w);
    EXPECT_EQ(l.h, c.place.h);
    EXPECT_EQ(l.scale, c.scale);
    kit::picture::Packing p;
    ASSERT_TRUE(kit::picture::MakePacking(c.bytes, c.rmask, c.gmask, c.bmask, &p));
    int pitch = c.width * c.bytes;
    std::vector<uint8_t> memory(static_cast<size_t>(pitch) * c.height, 0xAB);
    kit::host::Box written = kit::picture::Compose(
        canvas.data(), {0, 0, kit::CANVAS_WIDTH, kit::CANVAS_HEIGHT}, l, p, {memory.data(), pitch});
    EXPECT_EQ(written.x, c.place.x);
    EXPECT_EQ(written.y, c.place.y);
    EXPECT_EQ(written.w, c.place.w);
    EXPECT_EQ(written.h, c.place.h);
    uint32_t untouched = c.bytes == 4 ? UNTOUCHED : UNTOUCHED & 0xFFFF;
    for (const Probe& probe : c.probes) {
      uint32_t want = probe.pixel == UNTOUCHED ? untouched : probe.pixel;
      EXPECT_EQ(ReadPixel(memory, pitch, c.bytes, probe.x, probe.y), want)
          << "at " << probe.x << "," << probe.y;
    }
  }
  // A format the kit cannot write is refused.
  kit::picture::Packing p;
  EXPECT_FALSE(kit::picture::MakePacking(3, 0xFF0000, 0xFF00, 0xFF, &p));
  EXPECT_FALSE(kit::picture::MakePacking(4, 0, 0xFF00, 0xFF, &p));
}

}  // namespace
