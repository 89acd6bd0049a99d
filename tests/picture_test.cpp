// The picture in windows of every size and pixel format: where it lies, how a
// shrunk pixel mixes the canvas pixels it covers, and how 16- and 30-bit
// screens get their channels. A canvas of white left of x = 401 and grey
// (0x808080) from there is written whole into memory of the window's size.
#include "picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "driver.h"
#include "game.h"
#include "kit.h"
#include "testing.h"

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
      // 1000 of 600 rows is 1.67 times: one time over would fill only 60 %.
      {"too wide: the full height, enlarged by a fraction",
       2500,
       1000,
       4,
       R,
       G,
       B,
       {583, 0, 1333, 1000},
       0,
       // The grey starts at 401 * 1333 / 800 = 668.17: window pixel 668 is a
       // sixth white.
       {{582, 500, UNTOUCHED},
        {583, 0, 0xFFFFFF},
        {583 + 667, 999, 0xFFFFFF},
        {583 + 668, 0, 0x959595},
        {583 + 669, 0, 0x808080},
        {1915, 999, 0x808080},
        {1916, 500, UNTOUCHED}}},
      {"16-bit 5-6-5 enlarged by a fraction",
       1920,
       1080,
       2,
       0xF800,
       0x07E0,
       0x001F,
       {240, 0, 1440, 1080},
       0,
       // The grey starts at 401 * 1.8 = 721.8: window pixel 721 is 80 % white.
       {{239, 0, 0xABAB},
        {240, 0, 0xFFFF},
        {240 + 720, 1079, 0xFFFF},
        {240 + 721, 500, 0xE73C},
        {240 + 722, 0, 0x8410},
        {1679, 1079, 0x8410},
        {1680, 0, 0xABAB}}},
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

// The frame lies just outside the picture, FRAME_PX wide where the margin has
// room, cut where it has less, and absent where the picture fills the window.
TEST(Picture, AThinGreyFrameLiesJustOutsideThePictureWhereverTheWindowHasAMargin) {
  struct Case {
    const char* what;
    int width, height;
    std::vector<kit::host::Box> sides;
  } cases[] = {
      {"800x600: no margin", 800, 600, {}},
      {"1600x1200: no margin", 1600, 1200, {}},
      {"1024x768: filled", 1024, 768, {}},
      {"1920x1080: the full height", 1920, 1080, {{237, 0, 3, 1080}, {1680, 0, 3, 1080}}},
      {"1700x1300 x2",
       1700,
       1300,
       {{47, 47, 1606, 3}, {47, 1250, 1606, 3}, {47, 50, 3, 1200}, {1650, 50, 3, 1200}}},
      {"802x600: a pixel each side", 802, 600, {{0, 0, 1, 600}, {801, 0, 1, 600}}},
      {"800x800: above and below only", 800, 800, {{0, 97, 800, 3}, {0, 700, 800, 3}}},
      {"640x600: shrunk, beside it", 640, 600, {{0, 57, 640, 3}, {0, 540, 640, 3}}},
  };
  for (const Case& c : cases) {
    const kit::picture::Layout l = kit::picture::LayoutFor(c.width, c.height);
    kit::host::Box sides[4];
    const int n = kit::picture::FrameSides(l, c.width, c.height, sides);
    ASSERT_EQ(n, static_cast<int>(c.sides.size())) << c.what;
    for (int i = 0; i < n; ++i) {
      const kit::host::Box &got = sides[i], &want = c.sides[i];
      EXPECT_TRUE(got.x == want.x && got.y == want.y && got.w == want.w && got.h == want.h)
          << c.what << ", side " << i << ": " << got.x << "," << got.y << " " << got.w << "x"
          << got.h;
    }
    // Drawn in 16-bit memory: grey on the frame, black elsewhere outside the picture.
    kit::picture::Packing p{};
    ASSERT_TRUE(kit::picture::MakePacking(2, 0xF800, 0x07E0, 0x001F, &p));
    std::vector<uint8_t> memory(c.width * c.height * 2, 0xAB);
    kit::picture::DrawMargin(l, c.width, c.height, p, {memory.data(), c.width * 2});
    int grey = 0, black = 0;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        if (x >= l.x && x < l.x + l.w && y >= l.y && y < l.y + l.h) continue;
        uint32_t v = ReadPixel(memory, c.width * 2, 2, x, y);
        grey += v == kit::picture::Pack(p, kit::picture::FRAME_RGB);
        black += v == 0;
      }
    int frame = 0;
    for (int i = 0; i < n; ++i) frame += sides[i].w * sides[i].h;
    EXPECT_EQ(grey, frame) << c.what;
    EXPECT_EQ(grey + black, c.width * c.height - l.w * l.h) << c.what;
  }
}

namespace {

// A canvas whose every pixel differs from its neighbours.
std::vector<uint32_t> Speckled() {
  std::vector<uint32_t> canvas(kit::CANVAS_WIDTH * kit::CANVAS_HEIGHT);
  uint32_t v = 12345;
  for (uint32_t& px : canvas) {
    v = v * 1103515245 + 12345;
    px = v >> 8 & 0xFFFFFF;
  }
  return canvas;
}

// Along one axis of m window pixels showing n canvas pixels: where window
// pixel d starts and ends, in canvas pixels, exactly as fractions of m.
struct Span {
  int first, last;  // the canvas pixels it covers
  double share;     // of the first, out of 1
};

Span SpanOf(int d, int n, int m) {
  int64_t a = int64_t{d} * n, b = a + n;  // in units of 1/m canvas pixel
  int first = static_cast<int>(a / m), last = static_cast<int>((b - 1) / m);
  double share = double(std::min<int64_t>(b, int64_t{first + 1} * m) - a) / n;
  return {first, last, share};
}

uint32_t Channel(uint32_t rgb, int c) {
  return rgb >> (8 * c) & 0xFF;
}

}  // namespace

// Whatever the window, the picture fills it as far as 4:3 allows: a whole
// multiple, pixel for pixel, where one comes within a tenth of the limiting
// side; otherwise sharp, every window pixel inside a canvas pixel its very
// colour and one on a boundary the mix of what it covers by area, so a
// boundary blurs over one window pixel at most and every canvas pixel is as
// wide as every other to within one window pixel.
TEST(Picture, ThePictureFillsTheWindowSharpWithSolidPixelsAndOnePixelEdges) {
  struct Case {
    const char* what;
    int width, height;
    kit::host::Box place;
    int scale;
  } cases[] = {
      {"1920x1080, 1.8 times", 1920, 1080, {240, 0, 1440, 1080}, 0},
      {"a 1.25 page", 1000, 750, {0, 0, 1000, 750}, 0},
      {"a 2.625 page", 2100, 1575, {0, 0, 2100, 1575}, 0},
      {"portrait, 1.3 times", 1040, 1600, {0, 410, 1040, 780}, 0},
      {"3840x2160, 3.6 times", 3840, 2160, {480, 0, 2880, 2160}, 0},
      {"1600x1200, twice", 1600, 1200, {0, 0, 1600, 1200}, 2},
      {"1700x1300, twice, within a tenth", 1700, 1300, {50, 50, 1600, 1200}, 2},
      {"880x660, once, within a tenth", 880, 660, {40, 30, 800, 600}, 1},
      {"640x480, shrunk", 640, 480, {0, 0, 640, 480}, 0},
  };
  const std::vector<uint32_t> canvas = Speckled();
  kit::picture::Packing p;
  ASSERT_TRUE(kit::picture::MakePacking(4, 0xFF0000, 0xFF00, 0xFF, &p));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const kit::picture::Layout l = kit::picture::LayoutFor(c.width, c.height);
    if (l.x != c.place.x || l.y != c.place.y || l.w != c.place.w || l.h != c.place.h ||
        l.scale != c.scale) {
      ADD_FAILURE() << l.w << "x" << l.h << " at " << l.x << "," << l.y << ", scale " << l.scale;
      continue;
    }
    std::vector<uint32_t> memory(static_cast<size_t>(c.width) * c.height, UNTOUCHED);
    kit::picture::Compose(canvas.data(), {0, 0, kit::CANVAS_WIDTH, kit::CANVAS_HEIGHT}, l, p,
                          {reinterpret_cast<uint8_t*>(memory.data()), c.width * 4});
    int wrong = 0, blends = 0;
    for (int y = 0; y < l.h; ++y) {
      const Span sy = SpanOf(y, kit::CANVAS_HEIGHT, l.h);
      for (int x = 0; x < l.w; ++x) {
        const Span sx = SpanOf(x, kit::CANVAS_WIDTH, l.w);
        const uint32_t got = memory[(l.y + y) * c.width + l.x + x];
        auto at = [&](int cx, int cy) { return canvas[cy * kit::CANVAS_WIDTH + cx]; };
        if (sx.first == sx.last && sy.first == sy.last) {
          wrong += got != at(sx.first, sy.first);
          continue;
        }
        if (l.w < kit::CANVAS_WIDTH) continue;  // shrunk: the first test's mixes
        ++blends;
        ASSERT_TRUE(sx.last - sx.first <= 1 && sy.last - sy.first <= 1);
        for (int ch = 0; ch < 3; ++ch) {
          double want = 0;
          for (int j = 0; j <= sy.last - sy.first; ++j)
            for (int i = 0; i <= sx.last - sx.first; ++i)
              want += (i ? 1 - sx.share : sx.share) * (j ? 1 - sy.share : sy.share) *
                      Channel(at(sx.first + i, sy.first + j), ch);
          wrong += std::abs(double(Channel(got, ch)) - want) > 2;
        }
      }
    }
    EXPECT_EQ(wrong, 0) << "window pixels not their canvas pixel's colour or the right mix";
    if (l.scale > 0) {
      EXPECT_EQ(blends, 0) << "a whole multiple is never blended";
    }
    // Along each axis a window pixel covers one boundary at most; from twice
    // over, no two neighbours both do. The window pixels each canvas pixel
    // has the most of differ in number by one at most.
    for (int axis = 0; axis < 2; ++axis) {
      const int n = axis ? kit::CANVAS_HEIGHT : kit::CANVAS_WIDTH, m = axis ? l.h : l.w;
      if (m < n) continue;
      std::vector<int> shown(n, 0);
      bool lastStraddled = false;
      for (int d = 0; d < m; ++d) {
        const Span s = SpanOf(d, n, m);
        const bool straddles = s.first != s.last;
        EXPECT_LE(s.last - s.first, 1);
        if (m >= 2 * n) {
          EXPECT_FALSE(straddles && lastStraddled) << "a two-pixel edge at " << d;
        }
        lastStraddled = straddles;
        ++shown[s.share >= 0.5 ? s.first : s.last];
      }
      const auto [fewest, most] = std::minmax_element(shown.begin(), shown.end());
      EXPECT_LE(*most - *fewest, 1) << "canvas pixels of uneven size";
      EXPECT_GE(*fewest, m / n);
    }
    // Nothing written outside the picture's place.
    int outside = 0;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x)
        if (x < l.x || x >= l.x + l.w || y < l.y || y >= l.y + l.h)
          outside += memory[y * c.width + x] != UNTOUCHED;
    EXPECT_EQ(outside, 0);
  }
}

namespace {

// Along one axis, the exact share of each canvas pixel in window pixel d.
std::vector<std::pair<int, double>> SharesOf(int d, int n, int m) {
  const double a = double(d) * n / m, b = double(d + 1) * n / m;
  std::vector<std::pair<int, double>> shares;
  for (int i = static_cast<int>(a); i < b && i < n; ++i)
    shares.push_back({i, (std::min(b, i + 1.0) - std::max(a, double(i))) * m / n});
  return shares;
}

}  // namespace

// Shrunk however far, down to one pixel, every window pixel is the mean of
// the canvas it covers, by area: no weight is negative and no sum wraps, so
// a dark pixel beside a bright one stays dark.
TEST(Picture, EveryPixelOfAShrunkPictureIsTheMeanOfTheCanvasItCovers) {
  struct Case {
    int width, height;
    kit::host::Box place;
  } cases[] = {
      {799, 599, {0, 0, 799, 599}}, {640, 480, {0, 0, 640, 480}}, {384, 260, {18, 0, 347, 260}},
      {211, 158, {0, 0, 211, 158}}, {100, 75, {0, 0, 100, 75}},   {3, 2, {0, 0, 3, 2}},
      {2, 2, {0, 0, 2, 2}},         {2, 1, {0, 0, 1, 1}},         {1, 1, {0, 0, 1, 1}},
  };
  // Noise, and the game's kind of picture: thin bright lines on a dark field.
  std::vector<uint32_t> lines(kit::CANVAS_WIDTH * kit::CANVAS_HEIGHT, 0x000001);
  for (int y = 0; y < kit::CANVAS_HEIGHT; ++y)
    for (int x = 0; x < kit::CANVAS_WIDTH; ++x)
      if (x % 7 == 3 || y % 5 == 2) lines[y * kit::CANVAS_WIDTH + x] = 0xFFFFFF;
  kit::picture::Packing p;
  ASSERT_TRUE(kit::picture::MakePacking(4, 0xFF0000, 0xFF00, 0xFF, &p));
  for (const auto& canvas : {Speckled(), lines})
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
      const kit::picture::Layout l = kit::picture::LayoutFor(c.width, c.height);
      ASSERT_TRUE(l.x == c.place.x && l.y == c.place.y && l.w == c.place.w && l.h == c.place.h)
          << l.w << "x" << l.h << " at " << l.x << "," << l.y;
      std::vector<uint32_t> memory(static_cast<size_t>(c.width) * c.height, UNTOUCHED);
      kit::picture::Compose(canvas.data(), {0, 0, kit::CANVAS_WIDTH, kit::CANVAS_HEIGHT}, l, p,
                            {reinterpret_cast<uint8_t*>(memory.data()), c.width * 4});
      int wrong = 0;
      double worst = 0;
      for (int y = 0; y < l.h; ++y) {
        const auto sy = SharesOf(y, kit::CANVAS_HEIGHT, l.h);
        for (int x = 0; x < l.w; ++x) {
          const auto sx = SharesOf(x, kit::CANVAS_WIDTH, l.w);
          const uint32_t got = memory[(l.y + y) * c.width + l.x + x];
          double want[3] = {};
          for (auto [cy, wy] : sy)
            for (auto [cx, wx] : sx)
              for (int ch = 0; ch < 3; ++ch)
                want[ch] += wy * wx * Channel(canvas[cy * kit::CANVAS_WIDTH + cx], ch);
          bool off = (got >> 24) != 0;
          for (int ch = 0; ch < 3; ++ch) {
            const double miss = std::abs(double(Channel(got, ch)) - want[ch]);
            worst = std::max(worst, miss);
            off = off || miss > 2;
          }
          wrong += off;
        }
      }
      EXPECT_EQ(wrong, 0) << "of " << l.w * l.h << " pixels; the worst channel is off by " << worst;
    }
  // For every size down to one pixel, along both axes, the weights of each
  // window pixel are none of them negative and make exactly one.
  for (int n : {kit::CANVAS_WIDTH, kit::CANVAS_HEIGHT})
    for (int m = 1; m <= n; ++m) {
      const kit::picture::Taps t = kit::picture::TapsFor(n, m);
      int bad = 0;
      for (int d = 0; d < m; ++d) {
        int sum = 0;
        for (int i = 0; i < t.count[d]; ++i) {
          bad += t.weights[t.start[d] + i] < 0;
          sum += t.weights[t.start[d] + i];
        }
        bad += sum != 1 << t.bits;
      }
      EXPECT_EQ(bad, 0) << n << " to " << m;
    }
}

// A frame that changes little is composed little: the changed box alone,
// with the window pixels on its boundary mixed with the canvas around it,
// gives the same memory as composing the whole canvas again.
TEST(Picture, ComposingOnlyTheChangedBoxGivesTheWholeComposition) {
  const int width = 1920, height = 1080;
  const kit::picture::Layout l = kit::picture::LayoutFor(width, height);
  kit::picture::Packing p;
  ASSERT_TRUE(kit::picture::MakePacking(4, 0xFF0000, 0xFF00, 0xFF, &p));
  std::vector<uint32_t> canvas = Speckled();
  std::vector<uint32_t> part(width * height, 0), whole(width * height, 0);
  auto compose = [&](std::vector<uint32_t>& m, kit::host::Box b) {
    return kit::picture::Compose(canvas.data(), b, l, p,
                                 {reinterpret_cast<uint8_t*>(m.data()), width * 4});
  };
  compose(part, {0, 0, kit::CANVAS_WIDTH, kit::CANVAS_HEIGHT});
  const kit::host::Box box{395, 293, 17, 13};
  for (int y = box.y; y < box.y + box.h; ++y)
    for (int x = box.x; x < box.x + box.w; ++x) canvas[y * kit::CANVAS_WIDTH + x] ^= 0xFFFFFF;
  const kit::host::Box written = compose(part, box);
  compose(whole, {0, 0, kit::CANVAS_WIDTH, kit::CANVAS_HEIGHT});
  EXPECT_EQ(part, whole);
  // The window pixels the box touches, 395 x 1.8 = 711 to 412 x 1.8 = 741.6
  // across and 293 x 1.8 = 527.4 to 306 x 1.8 = 550.8 down, and no more.
  EXPECT_TRUE(written.x == 240 + 711 && written.y == 527 && written.w == 31 && written.h == 24)
      << written.w << "x" << written.h << " at " << written.x << "," << written.y;
}

// In flight at 1920x1080 the craft's centre shows where the physics has it:
// the window pixel at 240 + 1.8 x, 1.8 y is the canvas pixel under the
// centre, white, and the white disc is centred there.
TEST(Picture, TheCraftsCentreShowsWhereThePhysicsPutsItOnA1080pScreen) {
  driver::FreshGame(0);
  ASSERT_TRUE(driver::StartFlight('D'));
  driver::Press(driver::Now() + 1, 'D');
  for (int i = 0; i < 40; ++i) driver::Frame();
  ASSERT_NE(game.craftX, 400.0) << "the craft has not moved";
  std::vector<uint32_t> canvas(kit::CANVAS_WIDTH * kit::CANVAS_HEIGHT);
  for (int y = 0; y < kit::CANVAS_HEIGHT; ++y)
    for (int x = 0; x < kit::CANVAS_WIDTH; ++x)
      canvas[y * kit::CANVAS_WIDTH + x] = kit::testing::PresentedPixel(x, y);
  const int width = 1920, height = 1080;
  const kit::picture::Layout l = kit::picture::LayoutFor(width, height);
  kit::picture::Packing p;
  ASSERT_TRUE(kit::picture::MakePacking(4, 0xFF0000, 0xFF00, 0xFF, &p));
  std::vector<uint32_t> memory(width * height, 0);
  kit::picture::Compose(canvas.data(), {0, 0, kit::CANVAS_WIDTH, kit::CANVAS_HEIGHT}, l, p,
                        {reinterpret_cast<uint8_t*>(memory.data()), width * 4});
  const double cx = l.x + game.craftX * l.w / kit::CANVAS_WIDTH;
  const double cy = l.y + game.craftY * l.h / kit::CANVAS_HEIGHT;
  EXPECT_EQ(memory[static_cast<int>(cy) * width + static_cast<int>(cx)], 0xFFFFFFu);
  double sx = 0, sy = 0, n = 0;
  for (int y = static_cast<int>(cy) - 60; y < cy + 60; ++y)
    for (int x = static_cast<int>(cx) - 60; x < cx + 60; ++x)
      if (memory[y * width + x] == 0xFFFFFF) sx += x + 0.5, sy += y + 0.5, ++n;
  ASSERT_GT(n, 1000);
  EXPECT_NEAR(sx / n, cx, 1.0);
  EXPECT_NEAR(sy / n, cy, 1.0);
}
