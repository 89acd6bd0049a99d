// The kit's own semantics, on the headless host.
#include "kit.h"

#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <map>
#include <numbers>
#include <vector>

#include "font.h"
#include "internal.h"
#include "testing.h"

using kit::testing::EventKind;

namespace {

// The drawing tests that read only the canvas call Reset alone; those needing the window or its
// events also open it here.
void Open() {
  kit::testing::Reset(0);
  kit::Graphics(800, 600);
}

// The code matters only for key events; the others pass 0 or leave the default.
void At(int64_t t, EventKind kind, int code = 'D') {
  kit::testing::Schedule(t, kind, code);
}

// Runs the clock to t, taking the events up to then off the queue.
void RunTo(int64_t t) {
  // The time to wait is worked out from the clock, so t must not lie behind it.
  kit::testing::Stall(t - kit::testing::Now());
  // Drains the due events into the key state. It also reads and clears any close request, which
  // matters to the test of those below.
  kit::AppTerminate();
}

}  // namespace

// Each step has its own millisecond and is read at once. The focus case shows the full cycle:
// after the loss, neither a repeat nor a press is heard, even with the focus back, until a release
// has come in between.
TEST(Keyboard, HeldFlagsAndHitCounts) {
  struct Step {
    EventKind kind;
    // KeyHit clears what it reads, so hits counts only the presses since the step before.
    int held, hits;  // KeyDown and KeyHit right after the event
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"press counts one hit", {{EventKind::Press, 1, 1}}},
      {"auto-repeat changes nothing",
       {{EventKind::Press, 1, 1}, {EventKind::Repeat, 1, 0}, {EventKind::Repeat, 1, 0}}},
      {"a second press while held is no hit", {{EventKind::Press, 1, 1}, {EventKind::Press, 1, 0}}},
      {"release clears the flag", {{EventKind::Press, 1, 1}, {EventKind::Release, 0, 0}}},
      {"press again after release",
       {{EventKind::Press, 1, 1}, {EventKind::Release, 0, 0}, {EventKind::Press, 1, 1}}},
      {"focus loss flushes a held key",
       {{EventKind::Press, 1, 1},
        {EventKind::FocusLost, 0, 0},
        {EventKind::Repeat, 0, 0},
        {EventKind::FocusGained, 0, 0},
        {EventKind::Press, 0, 0},
        {EventKind::Release, 0, 0},
        {EventKind::Press, 1, 1}}},
      {"a repeat alone is no press", {{EventKind::Repeat, 0, 0}}},
  };
  for (const Case& c : cases) {
    Open();
    int64_t t = 0;
    for (const Step& s : c.steps) {
      At(++t, s.kind);
      RunTo(t);
      EXPECT_EQ(kit::KeyDown('D'), s.held) << c.name << ", step " << t;
      EXPECT_EQ(kit::KeyHit('D'), s.hits) << c.name << ", step " << t;
      // A key that had no event must stay up, whatever happens to D.
      EXPECT_EQ(kit::KeyDown('F'), 0) << c.name;
    }
  }
}

TEST(Keyboard, HitsAccumulateUntilReadAndFlushForgetsThem) {
  Open();
  // Presses at 1, 11 and 21, releases at 5, 15 and 25. All are taken in one go at 30, when the key
  // is up again but its three hits still stand.
  for (int i = 0; i < 3; ++i) {
    At(10 * i + 1, EventKind::Press);
    At(10 * i + 5, EventKind::Release);
  }
  RunTo(30);
  EXPECT_EQ(kit::KeyHit('D'), 3);
  EXPECT_EQ(kit::KeyHit('D'), 0) << "reading clears the count";
  At(31, EventKind::Press);
  RunTo(31);
  // The press at 31 has no release, so the flush catches the key while held. That is what makes it
  // deaf to the repeat and press that follow.
  kit::FlushKeys();
  EXPECT_EQ(kit::KeyDown('D'), 0);
  EXPECT_EQ(kit::KeyHit('D'), 0);
  At(32, EventKind::Repeat);
  At(33, EventKind::Press);  // a window system that reports a repeat as a press
  RunTo(33);
  EXPECT_EQ(kit::KeyDown('D'), 0) << "a flushed key stays unheard until released";
  At(34, EventKind::Release);
  At(35, EventKind::Press);
  RunTo(35);
  EXPECT_EQ(kit::KeyDown('D'), 1);
  EXPECT_EQ(kit::KeyHit('D'), 1);
}

// Codes run from 0 to 255. Those just outside must be dropped when they arrive and read as 0 when
// asked for.
TEST(Keyboard, OutOfRangeCodesAndCloseRequests) {
  Open();
  At(1, EventKind::Press, -1);
  At(1, EventKind::Press, 256);
  // Two requests before a read make one flag, not a count: RunTo's single read uses up both.
  At(2, EventKind::Close, 0);
  At(2, EventKind::Close, 0);
  RunTo(2);
  EXPECT_EQ(kit::KeyDown(-1), 0);
  EXPECT_EQ(kit::KeyHit(256), 0);
  EXPECT_EQ(kit::AppTerminate(), 0) << "RunTo already read the request";
  At(3, EventKind::Close, 0);
  // Stall instead of RunTo, because RunTo would read the request and throw the answer away.
  kit::testing::Stall(1);
  EXPECT_EQ(kit::AppTerminate(), 1);
  EXPECT_EQ(kit::AppTerminate(), 0) << "reading clears it";
}

TEST(Timer, WaitBlocksAtLeastOnceAndReturnsTheTicksSinceTheLastWait) {
  kit::testing::Reset(0);
  // 50 ticks a second, so a tick falls on every multiple of 20 ms.
  kit::TTimer* timer = kit::CreateTimer(50);
  struct Step {
    int64_t stallMs;
    int ticks;
    int64_t nowAfter;
  } steps[] = {
      {0, 1, 20},    // a prompt frame waits for the next tick
      {5, 1, 40},    // a 5 ms frame still waits for the next tick
      {20, 2, 80},   // a frame of exactly one tick: that tick is due, and the wait still blocks
      {95, 5, 180},  // a 95 ms frame: four ticks passed, wait for the fifth
      {0, 1, 200},
  };
  // The rows follow on from one another on one clock. For the fourth, the clock stands at 80 and a
  // stall of 95 takes it to 175; the ticks at 100, 120, 140 and 160 have passed, and the wait runs
  // on to 180 and returns 5.
  for (const Step& s : steps) {
    kit::testing::Stall(s.stallMs);
    EXPECT_EQ(kit::Wait(timer), s.ticks) << "after a stall of " << s.stallMs;
    EXPECT_EQ(kit::testing::Now(), s.nowAfter);
  }
}

TEST(Timer, EventsWakeTheWaitButOnlyATickEndsIt) {
  kit::testing::Reset(0);
  kit::Graphics(800, 600);
  kit::TTimer* timer = kit::CreateTimer(50);
  At(3, EventKind::Press);
  At(7, EventKind::Release);
  At(9, EventKind::Press);
  // The events at 3, 7 and 9 must not cut the wait short, and both presses must be counted though
  // they fell inside a single wait.
  EXPECT_EQ(kit::Wait(timer), 1);
  EXPECT_EQ(kit::testing::Now(), 20);
  EXPECT_EQ(kit::KeyHit('D'), 2) << "presses during the wait are recorded";
}

// The 3000 short frames take one tick each and end at 60000. The stall then leads to 660000, where
// a tick is just due, and the wait blocks on to 660020: 30001 ticks at once, 33001 in all, which
// is 660020 / 20.
TEST(Timer, NoTickIsLostOverLongRunsAndStalls) {
  kit::testing::Reset(0);
  kit::TTimer* timer = kit::CreateTimer(50);
  int64_t ticks = 0;
  for (int frame = 0; frame < 3000; ++frame) {
    kit::testing::Stall(frame % 7);  // frames of 0 to 6 ms
    ticks += kit::Wait(timer);
  }
  kit::testing::Stall(10 * 60 * 1000);  // ten minutes with the lid shut
  ticks += kit::Wait(timer);
  EXPECT_EQ(ticks, kit::testing::Now() / 20);
  EXPECT_EQ(kit::testing::Now() % 20, 0);
}

// Starting 10 ms before the largest value, 30 ms lead 20 past it, which wraps to INT32_MIN + 19.
// Comparing or subtracting such readings directly goes wrong across the wrap, so times must go
// through ClockDiff and ClockAdd.
TEST(Clock, MillisecsWrapsAsASigned32BitValueAndDifferencesStayRight) {
  kit::testing::Reset(INT32_MAX - 10);
  const int32_t before = kit::Millisecs();
  EXPECT_EQ(before, INT32_MAX - 10);
  kit::testing::Stall(30);
  const int32_t after = kit::Millisecs();
  EXPECT_EQ(after, INT32_MIN + 19);
  EXPECT_EQ(kit::ClockDiff(after, before), 30);
  EXPECT_EQ(kit::ClockDiff(before, after), -30);
  EXPECT_EQ(kit::ClockAdd(before, 30), after);
}

// Channels outside 0 to 255 stop at the nearer end and do not wrap: 256 gives FF, not 00, and -5
// gives 00. Pixels read as 0xRRGGBB.
TEST(Canvas, ColourChannelsAreClamped) {
  struct Case {
    int r, g, b;
    uint32_t pixel;
  } cases[] = {
      {256, 128, 0, 0xFF8000},
      {-5, 300, 7, 0x00FF07},
      {0, 0, 0, 0},
      {255, 255, 255, 0xFFFFFF},
      {INT32_MIN, INT32_MAX, 1000, 0x00FFFF},
  };
  for (const Case& c : cases) {
    kit::testing::Reset(0);
    kit::SetColor(c.r, c.g, c.b);
    // The disc covers 100 to 108 each way, so 104 is its middle, well clear of the edge.
    kit::DrawOval(100, 100, 9, 9);
    EXPECT_EQ(kit::testing::PixelAt(104, 104), c.pixel) << c.r << "," << c.g << "," << c.b;
  }
}

// The rows fit one rule: add the radii, drop the fraction, round down to a multiple of 4 and use
// at least 12. So 15.5 + 15.5 = 31 gives 28, and 100 + 1 = 101 gives 100.
TEST(Canvas, OvalPolygonVertexCounts) {
  struct Case {
    double rx, ry;
    int n;
  } cases[] = {
      {1.5, 1.5, 12}, {3.5, 3.5, 12}, {15.5, 15.5, 28}, {20.5, 20.5, 40}, {0, 0, 12},
      {6.4, 6.5, 12}, {7, 7, 12},     {8, 8, 16},       {100, 1, 100},
  };
  for (const Case& c : cases) EXPECT_EQ(kit::testing::OvalVertexCount(c.rx, c.ry), c.n);
  // NaN falls back to the minimum, and a huge radius must still give a multiple of 4.
  EXPECT_EQ(kit::testing::OvalVertexCount(NAN, 1), 12);
  EXPECT_EQ(kit::testing::OvalVertexCount(1e300, 1e300) % 4, 0);
}

TEST(Canvas, AnOddDiscAtAWholeOffsetIsCentredHalfAPixelOnAndSymmetric) {
  for (int size : {3, 7, 31, 41}) {
    kit::testing::Reset(0);
    kit::SetColor(255, 255, 255);
    // The division drops the half: a disc of 31 starts 15 before the point and covers 185 to 215
    // across, with pixel 200 in the middle.
    kit::DrawOval(200 - size / 2, 300 - size / 2, size, size);
    // Its pixels run from p - size/2 to p + size/2 on the row and column through p.
    int left = 200, right = 200, top = 300, bottom = 300;
    while (kit::testing::PixelAt(left - 1, 300)) --left;
    while (kit::testing::PixelAt(right + 1, 300)) ++right;
    while (kit::testing::PixelAt(200, top - 1)) --top;
    while (kit::testing::PixelAt(200, bottom + 1)) ++bottom;
    // Equal arms on both sides prove the centring; the two checks after these prove that the full
    // size is drawn.
    EXPECT_EQ(200 - left, right - 200) << size;
    EXPECT_EQ(300 - top, bottom - 300) << size;
    EXPECT_EQ(right - left + 1, size) << size;
    EXPECT_EQ(bottom - top + 1, size) << size;
    // Mirror symmetric about the pixel at p.
    for (int dy = -size; dy <= size; ++dy)
      for (int dx = -size; dx <= size; ++dx)
        ASSERT_EQ(kit::testing::PixelAt(200 + dx, 300 + dy),
                  kit::testing::PixelAt(200 - dx, 300 + dy))
            << size;
  }
}

// An oval's pixels by the plain rule: the kit's polygon for it, and each
// row filled from the leftmost to the rightmost crossing of the edges that
// span its centre line, an edge spanning [top, bottom) of the first rows at
// or below its ends, the pixels whose centres lie from there. Rows from y0,
// columns from x0, each `size` long.
std::vector<bool> PlainOval(double x, double y, double w, double h, int x0, int y0, int size) {
  double rx = w / 2, ry = h / 2, cx = x + rx, cy = y + ry;
  int n = kit::testing::OvalVertexCount(rx, ry);
  std::vector<double> xs(n), ys(n);
  for (int i = 0; i < n; ++i) {
    double a = 2 * std::numbers::pi * i / n;
    xs[i] = cx + std::cos(a) * rx;
    ys[i] = cy + std::sin(a) * ry;
  }
  auto first = [](double v) { return static_cast<int>(std::ceil(v - 0.5)); };
  std::vector<bool> in(size * size);
  for (int py = y0; py < y0 + size; ++py) {
    double left = HUGE_VAL, right = -HUGE_VAL;
    for (int i = 0, j = n - 1; i < n; j = i++) {
      int a = ys[j] > ys[i] ? i : j, b = a == i ? j : i;
      if (first(ys[a]) > py || first(ys[b]) <= py) continue;
      double x = xs[a] + (py + 0.5 - ys[a]) * ((xs[b] - xs[a]) / (ys[b] - ys[a]));
      left = std::min(left, x);
      right = std::max(right, x);
    }
    for (int px = x0; px < x0 + size; ++px)
      in[(py - y0) * size + px - x0] = left < right && first(left) <= px && px < first(right);
  }
  return in;
}

// Flames and marks are small discs at any place: where one's edge passes
// exactly through, or a hair beside, where a pixel centre would count, its
// pixels are still those of the rule. The sizes run from the smallest oval
// drawn the quick way to past the largest, 16 by 16 having 16 vertices.
TEST(Canvas, SmallDiscsGrazingPixelCentresFollowThePlainRule) {
  const double hairs[] = {0, 1e-13, -1e-13, 1e-9, -1e-9, 3e-7, -3e-7};
  const double sizes[][2] = {{3, 3},  {7, 7},     {3, 5},   {12, 2.5}, {2, 2},
                             {2, 16}, {16, 15.5}, {16, 16}, {1.9, 3}};
  constexpr int X0 = 295, Y0 = 195, SIZE = 25;
  int differing = 0, cases = 0;
  for (const auto& size : sizes)
    for (double sx = 0; sx < 1; sx += 0.125)
      for (double sy = 0; sy < 1; sy += 0.125)
        for (double hx : hairs)
          for (double hy : hairs) {
            const double x = 300 + sx + hx, y = 200 + sy + hy;
            kit::testing::Reset(0);
            kit::SetColor(255, 255, 255);
            kit::DrawOval(x, y, size[0], size[1]);
            ++cases;
            const std::vector<bool> plain = PlainOval(x, y, size[0], size[1], X0, Y0, SIZE);
            for (int py = Y0; py < Y0 + SIZE; ++py)
              for (int px = X0; px < X0 + SIZE; ++px)
                differing +=
                    (kit::testing::PixelAt(px, py) != 0) != plain[(py - Y0) * SIZE + px - X0];
          }
  EXPECT_EQ(differing, 0) << "pixels off the rule in " << cases << " discs";
}

// Flames fly off every side: a disc across an edge keeps the pixels of the
// rule on the canvas, and one just past it draws nothing.
TEST(Canvas, SmallDiscsAcrossTheCanvasEdgesFollowThePlainRule) {
  const double places[][2] = {{-3.5, 100},  {-2.25, -1.5}, {-0.75, 300}, {797.5, 598.25},
                              {799.25, 40}, {800, 600},    {400.5, -3},  {200.25, 599.75}};
  constexpr int SIZE = 12;
  int differing = 0;
  for (const auto& place : places)
    for (double size : {3.0, 7.0})
      for (double s = 0; s < 1; s += 0.25) {
        const double x = place[0] + s, y = place[1] + s / 2;
        kit::testing::Reset(0);
        kit::SetColor(255, 255, 255);
        kit::DrawOval(x, y, size, size);
        const int x0 = static_cast<int>(std::floor(x)) - 2,
                  y0 = static_cast<int>(std::floor(y)) - 2;
        const std::vector<bool> plain = PlainOval(x, y, size, size, x0, y0, SIZE);
        for (int py = std::max(y0, 0); py < std::min(y0 + SIZE, 600); ++py)
          for (int px = std::max(x0, 0); px < std::min(x0 + SIZE, 800); ++px)
            differing += (kit::testing::PixelAt(px, py) != 0) != plain[(py - y0) * SIZE + px - x0];
      }
  EXPECT_EQ(differing, 0);
}

TEST(Canvas, ShapesOffTheCanvasAreClippedAndAbsurdOnesDrawNothing) {
  kit::testing::Reset(0);
  kit::SetColor(255, 0, 0);
  // Its middle pixel is the canvas corner, so three quarters of it are cut off and the corner must
  // still be painted.
  kit::DrawOval(-15, -15, 31, 31);
  EXPECT_EQ(kit::testing::PixelAt(0, 0), 0xFF0000u);
  kit::DrawOval(790, 590, 31, 31);
  EXPECT_EQ(kit::testing::PixelAt(799, 599), 0xFF0000u);
  // NaN and 1e300 have no int value, and converting them is undefined in C++, so they have to be
  // sorted out before any pixel index is made.
  kit::DrawOval(NAN, 10, 3, 3);
  kit::DrawOval(1e300, -1e300, 1e300, 1e300);
  kit::DrawOval(-1e9, -1e9, 3, 3);
  kit::Cls();
  EXPECT_EQ(kit::testing::PixelAt(0, 0), 0u);
  // A read outside the canvas gives 0 instead of touching memory beyond it.
  EXPECT_EQ(kit::testing::PixelAt(-1, 0), 0u);
}

// Each glyph is 8 wide: the 23 characters of the start text make 184. Characters without a glyph
// count nothing, so the three between a and b's like add no gap.
TEST(Text, WidthCountsOnlyCharactersWithAGlyph) {
  struct Case {
    std::u16string text;
    int width;
  } cases[] = {
      {u"", 0},          {u"D", 8}, {u"hit D,F,J or K to start", 184}, {u"\u00e9\u263a\t", 0},
      {u"a\u00ffb", 16},
  };
  for (const Case& c : cases) EXPECT_EQ(kit::TextWidth(c.text), c.width);
  kit::SetScale(2, 2);
  // Whoever lays out magnified text has to multiply the width by the scale.
  EXPECT_EQ(kit::TextWidth(u"D"), 8) << "independent of the scale";
}

TEST(Text, GlyphsAreMagnifiedByPixelReplicationAtThePenPosition) {
  for (double scale : {1.0, 2.0, 3.0}) {
    kit::testing::Reset(0);
    kit::SetColor(0, 255, 0);
    kit::SetScale(scale, scale);
    kit::DrawText(u"H\u00e9H", 100, 200);  // a character with no glyph draws nothing, moves nothing
    const uint8_t* rows = kit::font::Glyph('H');
    for (int copy = 0; copy < 2; ++copy)
      for (int y = 0; y < 16 * scale; ++y)
        for (int x = 0; x < 8 * scale; ++x) {
          // A glyph has 16 rows of one byte, the top bit leftmost. Dividing by the scale maps a
          // screen pixel back to its font pixel: at scale 3, x = 7 falls in column 2, bit 0x20.
          bool ink = rows[int(y / scale)] & (0x80 >> int(x / scale));
          ASSERT_EQ(kit::testing::PixelAt(100 + copy * 8 * scale + x, 200 + y),
                    ink ? 0x00FF00u : 0u)
              << "scale " << scale << " at " << x << "," << y;
        }
    EXPECT_EQ(kit::testing::PixelAt(100 + 16 * scale, 200 + 6 * scale), 0u)
        << "nothing past two cells";
  }
}

TEST(Numbers, RandomRangesAndDegrees) {
  kit::SeedRnd(12345);
  std::map<int, int> seen;
  // An even spread gives each of the 12 values about 1000 draws with a standard deviation near 30,
  // so 150 leaves about five of them.
  for (int i = 0; i < 12000; ++i) {
    int r = kit::Rand(0, 11);
    ASSERT_GE(r, 0);
    ASSERT_LE(r, 11);
    ++seen[r];
  }
  EXPECT_EQ(seen.size(), 12u);
  for (auto [value, count] : seen) EXPECT_NEAR(count, 1000, 150) << value;
  EXPECT_EQ(kit::Rand(5, 5), 5);
  // The distance between these bounds overflows a 32-bit int, so the range must be handled more
  // widely.
  EXPECT_GE(kit::Rand(INT32_MIN, INT32_MAX), INT32_MIN);
  for (int i = 0; i < 10000; ++i) {
    // The bounds are given high first; the lower one can still be drawn and the upper one cannot.
    double v = kit::Rnd(0.2f, -0.2f);
    ASSERT_GE(v, -0.2f);
    ASSERT_LT(v, 0.2f);
  }
  kit::SeedRnd(7);
  int first = kit::Rand(0, 1000000);
  kit::SeedRnd(7);
  EXPECT_EQ(kit::Rand(0, 1000000), first) << "a seed replays its sequence";
  EXPECT_NEAR(kit::SinDeg(90), 1, 1e-15);
  EXPECT_NEAR(kit::CosDeg(180), -1, 1e-15);
  EXPECT_NEAR(kit::CosDeg(90), 0, 1e-15);
  // Answers are remembered by the bits of the degrees: asked again, in any
  // order, each is exactly libm's, minus zero and NaN included.
  const double degrees[] = {0, 90, -0.0, 180, 90, 270, 0, 1e300, NAN, 45.5, 90, -0.0, NAN, 0};
  // Bits are compared because == calls 0 and -0.0 equal and NaN unequal to itself. An answer
  // remembered for 0 must not be given for -0.0, whose sine is -0.0.
  for (double d : degrees) {
    const double radians = d * (std::numbers::pi / 180);
    EXPECT_EQ(std::bit_cast<uint64_t>(kit::SinDeg(d)), std::bit_cast<uint64_t>(std::sin(radians)))
        << d;
    EXPECT_EQ(std::bit_cast<uint64_t>(kit::CosDeg(d)), std::bit_cast<uint64_t>(std::cos(radians)))
        << d;
  }
}

TEST(Strings, DecimalAndRight) {
  EXPECT_EQ(kit::IntToText(0), u"0");
  EXPECT_EQ(kit::IntToText(-42), u"-42");
  // Its positive counterpart doesn't fit in an int32_t, so simply negating it before taking digits
  // would overflow.
  EXPECT_EQ(kit::IntToText(INT32_MIN), u"-2147483648");
  EXPECT_EQ(kit::Right(u"05", 2), u"05");
  // Keeping the last two characters after putting a zero in front pads a number to two digits; a
  // text already shorter comes back whole.
  EXPECT_EQ(kit::Right(u"012", 2), u"12");
  EXPECT_EQ(kit::Right(u"7", 2), u"7");
  EXPECT_EQ(kit::Right(u"abc", 0), u"");
}

// Flip shows a frame only if it differs from the one last shown, or if an Expose event was taken
// since.
TEST(Window, UnchangedFramesAreNotPresentedAgainUntilExposed) {
  kit::testing::Reset(0);
  kit::Graphics(800, 600);
  kit::Flip(0);
  EXPECT_EQ(kit::testing::PresentCount(), 1);
  kit::Cls();
  kit::Flip(0);
  EXPECT_EQ(kit::testing::PresentCount(), 1) << "identical frame skipped";
  kit::SetColor(1, 0, 0);
  kit::DrawOval(399, 299, 1, 1);  // one pixel differs
  ASSERT_EQ(kit::testing::PixelAt(399, 299), 0x010000u);
  kit::Flip(0);
  EXPECT_EQ(kit::testing::PresentCount(), 2);
  EXPECT_EQ(kit::testing::PresentedPixel(399, 299), 0x010000u);
  kit::Flip(0);
  EXPECT_EQ(kit::testing::PresentCount(), 2);
  At(1, EventKind::Expose, 0);
  kit::testing::Stall(1);
  // The Expose event has to be taken off the queue before Flip can know of it.
  kit::AppTerminate();
  kit::Flip(0);
  EXPECT_EQ(kit::testing::PresentCount(), 3) << "an exposed window is shown again";
}

// A frame after the one shown, drawn as `Frame(change)`: change 0 repeats it.
void Frame(int change) {
  kit::Cls();
  kit::SetColor(10, 20, change == 1 ? 31 : 30);
  kit::SetScale(2, change == 2 ? 3 : 2);
  const char16_t* text = change == 3 ? u"abd" : change == 4 ? u"ab" : u"abc";
  kit::DrawText(text, change == 5 ? 5.25 : 5.5, 7);
  kit::SetScale(1, 1);
  kit::DrawOval(NAN, 10, 3, 3);  // draws nothing, the same nothing every frame
  if (change != 6) kit::DrawOval(100, 100, 9, change == 7 ? 8 : 9);
  if (change == 8) kit::DrawOval(100, 100, 9, 9);
}

TEST(Window, AFrameIsPresentedAgainExactlyWhenACallDrawsOtherwise) {
  const char* changes[] = {"nothing",           "the colour", "the scale",      "a character",
                           "the text's length", "a position", "one call fewer", "a size",
                           "one call more"};
  for (int change = 0; change < static_cast<int>(std::size(changes)); ++change) {
    Open();
    Frame(0);
    kit::Flip(0);
    Frame(0);
    kit::Flip(0);
    ASSERT_EQ(kit::testing::PresentCount(), 1) << "the same frame again";
    Frame(change);
    kit::Flip(0);
    EXPECT_EQ(kit::testing::PresentCount(), change == 0 ? 1 : 2) << changes[change];
  }
}

TEST(Window, AProgramThatNeverClearsStillPresentsEverythingItDrew) {
  kit::testing::Reset(0);
  kit::Graphics(800, 600);
  // More calls than the kit keeps for comparing frames: the oldest are
  // rasterised early, and the frame must still show them all.
  const int calls = (1 << 20) + 10;
  // Blue is drawn first and red last, with green filling the calls between, so the pixels checked
  // cover both the calls rasterised early and those still kept at the flip.
  kit::SetColor(0, 0, 255);
  kit::DrawOval(9, 9, 3, 3);
  kit::SetColor(0, 255, 0);
  for (int i = 1; i < calls - 1; ++i) kit::DrawOval(300, 300, 3, 3);
  kit::SetColor(255, 0, 0);
  kit::DrawOval(599, 499, 3, 3);
  kit::Flip(0);
  EXPECT_EQ(kit::testing::PresentedPixel(10, 10), 0x0000FFu);
  EXPECT_EQ(kit::testing::PresentedPixel(301, 301), 0x00FF00u);
  EXPECT_EQ(kit::testing::PresentedPixel(600, 500), 0xFF0000u);
  // Nothing was drawn since the last flip, yet the frame is shown again.
  kit::Flip(0);
  EXPECT_EQ(kit::testing::PresentCount(), 2) << "such a frame is never taken as unchanged";
}

// Every host's loop keeps one pace: it asks the window system at most once a
// millisecond, and a wait blocks at least 1 ms, even for a deadline passed.
TEST(HostPace, AskingAtMostOnceAMillisecondAndWaitingAtLeastOne) {
  struct Ask {
    int64_t last, now;
    bool ask;
  } asks[] = {{5, 5, false}, {5, 6, true}, {INT64_MIN, 0, true}, {7, 100, true}};
  // The row with INT64_MIN stands for never having asked: 0 minus that value overflows, so the
  // times can't simply be subtracted.
  for (const Ask& a : asks) {
    int64_t last = a.last;
    EXPECT_EQ(kit::detail::TimeToAsk(a.now, &last), a.ask) << a.last << " " << a.now;
    EXPECT_EQ(last, a.now);
  }
  struct Wait {
    int64_t deadline, now, ms;
  } waits[] = {{120, 100, 20}, {100, 100, 1}, {40, 100, 1}, {INT64_MAX, 0, INT_MAX}};
  // The wait is the time left, kept within 1 and INT_MAX: 120 - 100 gives 20, while a deadline 60
  // ms past gives 1, which keeps the loop from spinning.
  for (const Wait& w : waits)
    EXPECT_EQ(kit::detail::WaitFor(w.deadline, w.now), w.ms) << w.deadline << " " << w.now;
}
