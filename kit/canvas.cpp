// The software canvas every frame is drawn on: filled polygons for ovals and
// a bitmap font, opaque, no anti-aliasing. A pixel belongs to a shape when its
// centre lies inside it, so a box of odd size at a whole-number offset gives a
// disc centred on a pixel, half a pixel right of and below its corner point.
//
// Drawing calls are recorded and rasterised only when the pixels are needed,
// so a frame whose calls repeat the last frame shown costs neither the
// rasterising nor the upload: a game idling at its prompt costs next to nothing.
// Such a frame is not even written down: while its calls repeat those shown,
// they are compared and counted, so an idle frame uses no heap and touches
// little memory after the sleep that comes before it.
// A frame is drawn into the window's memory over the last one shown, so only
// the tiles either of them touched are cleared, drawn and presented.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <numbers>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "font.h"
#include "host.h"
#include "internal.h"
#include "kit.h"

namespace kit {
namespace {

constexpr uint32_t OPAQUE = 0xFF000000;
constexpr int MAX_OVAL_VERTICES = 4096;
// Past this many calls since the last Cls the frame is rasterised at once and
// no longer compared, so a program that never clears cannot grow it forever.
constexpr size_t MAX_RECORDED = 1 << 20;
// A frame full of flames makes some 540 calls. Room for this many from the
// first call written down keeps both recordings where they are while a
// flight's flames build up, rather than leaving freed copies of every size
// behind on the heap; the part never written is never touched.
constexpr size_t FIRST_ROOM = 1024;

// Changes are tracked in tiles: fine enough that a frame of scattered flames
// presents a fraction of the window, coarse enough that it takes a few dozen
// rectangles to present, not hundreds.
constexpr int TILE = 32;        // pixels
constexpr int NARROW_BOX = 16;  // pixels wide, filled row by row
constexpr int TILES_X = (CANVAS_WIDTH + TILE - 1) / TILE;
constexpr int TILES_Y = (CANVAS_HEIGHT + TILE - 1) / TILE;
using Tiles = std::array<bool, TILES_X * TILES_Y>;
static_assert(TILES_X * TILES_Y <= host::MAX_BOXES);

// What decides a call's pixels comes first, with no padding between, so an
// idle frame compares each call with the one shown as bytes: the same bits
// draw the same pixels.
struct Command {
  double scaleX, scaleY;
  double x, y, w, h;
  size_t textLength;  // characters
  uint32_t colour;
  uint32_t text;     // 1 for a text, 0 for an oval: a whole word, leaving no padding
  size_t textAt;     // where its characters start in the recording's text
  host::Box bounds;  // the pixels it may draw on
};
constexpr size_t DRAWN_BYTES = offsetof(Command, textAt);
static_assert(DRAWN_BYTES == 6 * sizeof(double) + sizeof(size_t) + 2 * sizeof(uint32_t));

// A frame's calls, with the characters of all its texts in one string, so
// recording a text costs no allocation of its own.
struct Recording {
  std::vector<Command> calls;
  std::u16string text;
  Tiles touched{};  // tiles the calls may have drawn on
};

// Room for a frame full of calls, or for as many as other has room for.
void MakeRoom(Recording& r, const Recording& other) {
  size_t room = std::max(FIRST_ROOM, other.calls.capacity());
  if (r.calls.capacity() < other.calls.size()) r.calls.reserve(room);
}

std::u16string_view TextOf(const Recording& r, const Command& c) {
  return std::u16string_view(r.text).substr(c.textAt, c.textLength);
}

// Where a fill writes: rows of pitch pixels.
struct Target {
  uint32_t* pixels;
  int pitch;
};

// What a frame needs while it repeats the one shown comes first, in a
// cache line or two.
struct Canvas {
  uint32_t penColour = 0xFFFFFFFF;
  double scaleX = 1, scaleY = 1;
  // Since the last Cls, every call has repeated the one at its place in the
  // frame shown: compared as it is made, while both are at hand.
  bool sameSoFar = true;
  // The frame is only counted: its calls are the first `repeated` of the
  // frame shown, and frame holds nothing of it yet.
  bool counting = false;
  bool clearPending = false;  // the last Cls has not reached pixels yet
  bool comparable = true;     // the frame still lists every call since the last Cls
  bool shownValid = false;
  size_t repeated = 0;
  size_t rasterised = 0;  // calls of frame already in pixels
  Recording shown;
  // What was drawn since the last Cls, once written down; the frame is
  // black plus these.
  Recording frame;
  std::vector<uint32_t> pixels;  // what PixelAt reads; made on first use
};

Canvas canvas = {};

int Clamp255(int v) {
  return std::clamp(v, 0, 255);
}

// Index of the first pixel whose centre is at or after a; far-off and NaN
// coordinates are pinned just outside the canvas.
int FirstCentreAtOrAfter(double a) {
  if (!(a > -1.0)) return -1;
  if (a > 1e6) return 1000000;
  // ceil without a library call: this runs dozens of times per flame disc.
  double t = a - 0.5;
  int i = static_cast<int>(t);
  return i < t ? i + 1 : i;
}

// Sets n pixels from p to colour. Most runs are a few pixels, round a flame:
// those take two or four overlapping stores of four pixels, or one or two of
// two, rather than a loop; inlined, as the call would cost more than that.
[[gnu::always_inline]] inline void FillRun(uint32_t* p, int n, uint32_t colour) {
  struct Four {
    uint32_t v[4];
  };
  if (n > 16) {
    std::fill_n(p, n, colour);
  } else if (n >= 4) {
    const Four four{{colour, colour, colour, colour}};
    std::memcpy(p, &four, sizeof four);
    std::memcpy(p + n - 4, &four, sizeof four);
    if (n > 8) {
      std::memcpy(p + 4, &four, sizeof four);
      std::memcpy(p + n - 8, &four, sizeof four);
    }
  } else if (n >= 2) {
    const uint32_t two[2] = {colour, colour};
    std::memcpy(p, two, sizeof two);
    std::memcpy(p + n - 2, two, sizeof two);
  } else if (n == 1) {
    *p = colour;
  }
}

void FillSpan(Target t, uint32_t colour, int py, double xa, double xb) {
  if (py < 0 || py >= CANVAS_HEIGHT) return;
  int x0 = std::max(FirstCentreAtOrAfter(xa), 0);
  int x1 = std::min(FirstCentreAtOrAfter(xb), CANVAS_WIDTH);
  if (x0 >= x1) return;
  FillRun(t.pixels + static_cast<std::ptrdiff_t>(py) * t.pitch + x0, x1 - x0, colour);
}

void FillRect(Target t, uint32_t colour, double x, double y, double w, double h) {
  int y0 = std::max(FirstCentreAtOrAfter(y), 0);
  int y1 = std::min(FirstCentreAtOrAfter(y + h), CANVAS_HEIGHT);
  for (int py = y0; py < y1; ++py) FillSpan(t, colour, py, x, x + w);
}

// Fills a convex polygon, sampled at pixel centres: each row is filled
// between the leftmost and rightmost crossing of the edges that span its
// centre line, an edge spanning [top, bottom). Only ovals whose numbers are
// wild come here: not inlined, so its rows' room is on the stack only then.
[[gnu::noinline]] void FillPolygonByEdges(Target t, uint32_t colour, const double* xs,
                                          const double* ys, int n) {
  int firstRow[MAX_OVAL_VERTICES];  // the first row whose centre is at or below each vertex
  int y0 = CANVAS_HEIGHT, y1 = 0;
  for (int i = 0; i < n; ++i) {
    firstRow[i] = FirstCentreAtOrAfter(ys[i]);
    y0 = std::min(y0, firstRow[i]);
    y1 = std::max(y1, firstRow[i]);
  }
  y0 = std::max(y0, 0);
  y1 = std::min(y1, CANVAS_HEIGHT);
  if (y0 >= y1) return;
  // On the stack, as the vertices are: kept among the kit's other state they
  // would spread what the idle frame reads over pages of their own.
  double left[CANVAS_HEIGHT], right[CANVAS_HEIGHT];
  std::fill(left + y0, left + y1, HUGE_VAL);
  std::fill(right + y0, right + y1, -HUGE_VAL);
  for (int i = 0, j = n - 1; i < n; j = i++) {
    int a = j, b = i;
    if (ys[a] > ys[b]) std::swap(a, b);
    int r0 = std::max(firstRow[a], y0), r1 = std::min(firstRow[b], y1);
    if (r0 >= r1) continue;
    double slope = (xs[b] - xs[a]) / (ys[b] - ys[a]);
    for (int py = r0; py < r1; ++py) {
      double x = xs[a] + (py + 0.5 - ys[a]) * slope;
      left[py] = std::min(left[py], x);
      right[py] = std::max(right[py], x);
    }
  }
  for (int py = y0; py < y1; ++py)
    if (left[py] < right[py]) FillSpan(t, colour, py, left[py], right[py]);
}

// One side of a polygon, its vertices from the top one down to the bottom
// one, each at or below the one before.
struct Side {
  const double *xs, *ys;
  int step;  // +1 or -1 along the vertices
  int at;    // the edge from vertex at to the next
  double slope;

  // The first row at or below the edge's end is py or above: ys - 0.5 <= py
  // says it without rounding up.
  bool Passed(int py) const { return ys[at + step] - 0.5 <= py; }
  // Moves on to the edge whose span holds row py: exactly one does.
  void MoveTo(int py) {
    while (Passed(py)) at += step;
    slope = (xs[at + step] - xs[at]) / (ys[at + step] - ys[at]);
  }
  double CrossingAt(int py) {
    if (Passed(py)) MoveTo(py);
    return xs[at] + (py + 0.5 - ys[at]) * slope;
  }
};

// The same pixels as FillPolygonByEdges, for a polygon whose n + 1 vertices
// (the last the first again) go down from vertex 0 to vertex n / 2 on one
// side and up again on the other: each row takes exactly the two edges that
// span it, one from each side, so only those are worked out.
void FillDescendingSides(Target t, uint32_t colour, const double* xs, const double* ys, int n) {
  int y0 = std::max(FirstCentreAtOrAfter(ys[0]), 0);
  int y1 = std::min(FirstCentreAtOrAfter(ys[n / 2]), CANVAS_HEIGHT);
  if (y0 >= y1) return;
  Side a{xs, ys, 1, 0, 0}, b{xs, ys, -1, n, 0};
  a.MoveTo(y0);
  b.MoveTo(y0);
  for (int py = y0; py < y1; ++py) {
    double xa = a.CrossingAt(py), xb = b.CrossingAt(py);
    double l = std::min(xa, xb), r = std::max(xa, xb);
    if (l < r) FillSpan(t, colour, py, l, r);
  }
}

// Sets the pixels of a box to value: one row filled, then copied down; a
// box a few pixels wide, as round a flame, row by row, where a call to copy
// each row would cost more than its few stores.
void FillBox(Target t, const host::Box& b, uint32_t value) {
  if (b.w <= 0 || b.h <= 0) return;
  uint32_t* first = t.pixels + static_cast<std::ptrdiff_t>(b.y) * t.pitch + b.x;
  if (b.w <= NARROW_BOX) {
    for (int y = 0; y < b.h; ++y)
      FillRun(first + static_cast<std::ptrdiff_t>(y) * t.pitch, b.w, value);
    return;
  }
  std::fill_n(first, b.w, value);
  for (int y = 1; y < b.h; ++y)
    std::memcpy(first + static_cast<std::ptrdiff_t>(y) * t.pitch, first, b.w * sizeof(uint32_t));
}

constexpr host::Box WHOLE = {0, 0, CANVAS_WIDTH, CANVAS_HEIGHT};

// The polygon's unit vertices for n, worked out once: hundreds of flames a
// frame share the same few sizes. Its sines fall from vertex n / 4 to 3n / 4
// both ways round (they would but for rounding), so an oval's vertices go
// down from its top to its bottom on either side.
struct UnitPolygon {
  std::vector<double> xy;  // cosine, sine
  bool sidesDescend;
};

bool SinesFall(const std::vector<double>& xy, int n, int step) {
  for (int k = 0, i = n / 4; k < n / 2; ++k) {
    int next = (i + step + n) % n;
    if (xy[2 * next + 1] > xy[2 * i + 1]) return false;
    i = next;
  }
  return true;
}

const UnitPolygon& UnitCircle(int n) {
  static std::unordered_map<int, UnitPolygon> tables;
  static int lastN = 0;
  static const UnitPolygon* last = nullptr;
  if (n == lastN) return *last;
  UnitPolygon& t = tables[n];
  lastN = n;
  last = &t;
  if (t.xy.empty()) {
    for (int i = 0; i < n; ++i) {
      double a = 2 * std::numbers::pi * i / n;
      t.xy.push_back(std::cos(a));
      t.xy.push_back(std::sin(a));
    }
    t.sidesDescend = SinesFall(t.xy, n, 1) && SinesFall(t.xy, n, -1);
  }
  return t;
}

// Past this the crossings of nearly level edges could overflow.
constexpr double TAME = 1e7;

// A small oval (twelve vertices: every flame) is worked out about its centre,
// once for its size, and each row's crossings are its centre plus those:
// within 1e-8 of the crossings FillDescendingSides works out from the
// vertices in place (the sizes and places allowed keep every number's
// rounding below 1e-12, every slope below 32 and every edge's start below
// 300). A row's first and last pixels come from those crossings rounded up,
// so they are the same wherever the crossings lie further than NEAR from
// where they would round another way; where one does not, the oval is filled
// the long way, which also gives the rows already filled the same pixels again.
constexpr int SMALL_N = 12;
constexpr double SMALL_MIN = 1, SMALL_MAX = 8, SMALL_REACH = 4096, NEAR = 1e-6;

// Each edge's crossing of row offset dy (from the centre) is from + dy *
// slope, on side a and side b alike: a multiply and an add a row and side.
struct SmallEdge {
  double aFrom, aSlope, bFrom, bSlope;
};

struct SmallOval {
  double rx = 0, ry = 0;
  // Where each edge of side a after the first starts, down from the top.
  // The sides' vertices lie level with each other but for rounding (1e-15),
  // so these serve side b too: the crossing it gives past an edge's end is
  // within 1e-12 of the right one.
  double starts[SMALL_N / 2 - 1];
  SmallEdge edges[SMALL_N / 2];
};

const SmallOval& SmallOvalOf(const double* u, double rx, double ry) {
  static SmallOval last;
  if (last.rx == rx && last.ry == ry) return last;
  last.rx = rx;
  last.ry = ry;
  // Each side's vertices from the top one down, about the centre.
  double ax[SMALL_N / 2 + 1], ay[SMALL_N / 2 + 1], bx[SMALL_N / 2 + 1], by[SMALL_N / 2 + 1];
  for (int k = 0; k <= SMALL_N / 2; ++k) {
    int i = (3 * SMALL_N / 4 + k) % SMALL_N, j = (3 * SMALL_N / 4 - k + SMALL_N) % SMALL_N;
    ax[k] = u[2 * i] * rx;
    ay[k] = u[2 * i + 1] * ry;
    bx[k] = u[2 * j] * rx;
    by[k] = u[2 * j + 1] * ry;
  }
  for (int k = 0; k < SMALL_N / 2; ++k) {
    SmallEdge& e = last.edges[k];
    e.aSlope = (ax[k + 1] - ax[k]) / (ay[k + 1] - ay[k]);
    e.bSlope = (bx[k + 1] - bx[k]) / (by[k + 1] - by[k]);
    e.aFrom = ax[k] - ay[k] * e.aSlope;
    e.bFrom = bx[k] - by[k] * e.bSlope;
    if (k > 0) last.starts[k - 1] = ay[k];
  }
  return last;
}

// The edge below the last vertex at or above row offset dy, counted rather
// than searched.
const SmallEdge& EdgeAt(const SmallOval& o, double dy) {
  int e = 0;
  for (double start : o.starts) e += start <= dy;
  return o.edges[e];
}

// t rounded up, as FirstCentreAtOrAfter gives it for t + 0.5; false when t
// lies within NEAR of where that changes.
bool RoundedUpClearly(double t, int* first) {
  // Adding and taking away 1.5 * 2^52 rounds to the nearest whole number.
  constexpr double ROUNDER = 6755399441055744.0;
  double nearest = (t + ROUNDER) - ROUNDER;
  *first = static_cast<int>(nearest) + (t > nearest);
  return std::fabs(t - nearest) > NEAR;
}

// Fills the small oval's rows it can be sure of; false, leaving the rest,
// at a row it cannot. Side a is the right one, as rx > 0: where its crossing
// lies left of side b's it does so by rounding, within 1e-12, and both give
// the same pixel, so none is filled, or one lies within NEAR of a change.
bool FillSmallOval(Target t, uint32_t colour, const SmallOval& o, double cx, int y0, int y1,
                   double cy) {
  // The half pixel taken away once, not every row: within 1e-12 again.
  const double left = cx - 0.5;
  double dy = y0 + 0.5 - cy;
  for (int py = y0; py < y1; ++py, ++dy) {
    const SmallEdge& e = EdgeAt(o, dy);
    int x0, x1;
    if (!RoundedUpClearly(left + (e.bFrom + dy * e.bSlope), &x0) ||
        !RoundedUpClearly(left + (e.aFrom + dy * e.aSlope), &x1))
      return false;
    x0 = std::max(x0, 0);
    x1 = std::min(x1, CANVAS_WIDTH);
    if (x0 < x1)
      FillRun(t.pixels + static_cast<std::ptrdiff_t>(py) * t.pitch + x0, x1 - x0, colour);
  }
  return true;
}

// t rounded up, for |t| < 2^31: FirstCentreAtOrAfter's rows where they lie
// on the canvas, with none of its checks for far-off numbers.
int RoundedUp(double t) {
  int i = static_cast<int>(t);
  return i + (i < t);
}

// Whether an oval is small, as every flame is: twelve vertices, since
// rx + ry < 16 is what OvalVertexCount rounds down to 12 here; the ranges
// also make its numbers finite and tame.
bool IsSmall(double rx, double ry, double cx, double cy) {
  return rx >= SMALL_MIN && rx <= SMALL_MAX && ry >= SMALL_MIN && ry <= SMALL_MAX && rx + ry < 16 &&
         std::fabs(cx) <= SMALL_REACH && std::fabs(cy) <= SMALL_REACH;
}

// A small oval's rows, where it can be sure of them all: tried before
// anything else, as hundreds a frame are. Its top vertex is 3n / 4.
bool FilledSmall(Target t, const Command& c, double rx, double ry, double cx, double cy) {
  static const UnitPolygon& unit = UnitCircle(SMALL_N);
  if (!IsSmall(rx, ry, cx, cy) || !unit.sidesDescend) return false;
  // Flames flown off the side have no pixel centre between their crossings.
  if (cx + rx < 0 || cx - rx > CANVAS_WIDTH) return true;
  const double* u = unit.xy.data();
  constexpr int TOP = 3 * SMALL_N / 4, BOTTOM = SMALL_N / 4;
  int y0 = std::max(RoundedUp(cy + u[2 * TOP + 1] * ry - 0.5), 0);
  int y1 = std::min(RoundedUp(cy + u[2 * BOTTOM + 1] * ry - 0.5), CANVAS_HEIGHT);
  return FillSmallOval(t, c.colour, SmallOvalOf(u, rx, ry), cx, y0, y1, cy);
}

// The vertices go in the polygon's own order, or from its top one round to
// it again, where its sides go down, as they do when the numbers are tame.
// Room for up to MOST of them on the stack; not inlined, so the caller's
// frame stays small.
template <int MOST>
[[gnu::noinline]] void RasteriseVertices(Target t, const Command& c, double rx, double ry,
                                         double cx, double cy, int n) {
  const UnitPolygon& unit = UnitCircle(n);
  const double* u = unit.xy.data();
  double xs[MOST + 1], ys[MOST + 1];
  bool tame = std::fabs(cx) + std::fabs(rx) <= TAME && std::fabs(cy) + std::fabs(ry) <= TAME;
  if (!tame || !unit.sidesDescend) {
    for (int i = 0; i < n; ++i) {
      xs[i] = cx + u[2 * i] * rx;
      ys[i] = cy + u[2 * i + 1] * ry;
    }
    return FillPolygonByEdges(t, c.colour, xs, ys, n);
  }
  // The sine is least at 3n / 4, or greatest when the oval is flipped.
  const int top = ry > 0 ? 3 * n / 4 : n / 4;
  for (int k = 0, i = top; k <= n; ++k, i = i + 1 == n ? 0 : i + 1) {
    xs[k] = cx + u[2 * i] * rx;
    ys[k] = cy + u[2 * i + 1] * ry;
  }
  FillDescendingSides(t, c.colour, xs, ys, n);
}

// The game's ovals have a few dozen vertices: theirs fit in a kilobyte of
// stack, and the 64 kB that room for the most would take is touched only by
// an oval that needs it, as the peak of memory counts every page touched.
constexpr int FEW_VERTICES = 64;

void RasteriseOval(Target t, const Command& c) {
  double rx = c.w * c.scaleX / 2, ry = c.h * c.scaleY / 2;
  double cx = c.x + rx, cy = c.y + ry;
  if (FilledSmall(t, c, rx, ry, cx, cy)) return;
  int n = detail::OvalVertexCount(rx, ry);
  if (!std::isfinite(cx + cy + rx + ry)) return;
  if (n <= FEW_VERTICES) return RasteriseVertices<FEW_VERTICES>(t, c, rx, ry, cx, cy, n);
  RasteriseVertices<MAX_OVAL_VERTICES>(t, c, rx, ry, cx, cy, n);
}

// A rectangle of whole pixels: the pixel centres in it are its own pixels.
void FillWholeRect(Target t, uint32_t colour, int x, int y, int w, int h) {
  int x0 = std::max(x, 0), x1 = std::min(x + w, CANVAS_WIDTH);
  int y0 = std::max(y, 0), y1 = std::min(y + h, CANVAS_HEIGHT);
  if (x0 >= x1) return;
  for (int py = y0; py < y1; ++py)
    FillRun(t.pixels + static_cast<std::ptrdiff_t>(py) * t.pitch + x0, x1 - x0, colour);
}

bool WholeIn(double v, double lo, double hi) {
  return v >= lo && v <= hi && v == static_cast<int>(v);
}

// Each run of ink along a glyph's row is filled as one magnified rectangle;
// at a whole-pixel place and scale, with whole numbers, as the HUD's texts are.
void RasteriseText(Target t, const Command& c, std::u16string_view chars) {
  constexpr double REACH = 1e6, MAX_SCALE = 64, MAX_CHARS = 10000;
  const bool whole = WholeIn(c.x, -REACH, REACH) && WholeIn(c.y, -REACH, REACH) &&
                     WholeIn(c.scaleX, 1, MAX_SCALE) && WholeIn(c.scaleY, 1, MAX_SCALE) &&
                     chars.size() <= MAX_CHARS;
  const int sx = whole ? static_cast<int>(c.scaleX) : 0,
            sy = whole ? static_cast<int>(c.scaleY) : 0;
  double x = c.x;
  for (char16_t ch : chars) {
    const uint8_t* rows = font::Glyph(ch);
    if (!rows) continue;
    for (int row = 0; row < font::GLYPH_HEIGHT; ++row) {
      for (uint8_t ink = rows[row]; ink;) {
        int col = std::countl_zero(ink);
        int end = col + std::countl_one(static_cast<uint8_t>(ink << col));
        ink &= static_cast<uint8_t>(0xFF >> end);
        if (whole)
          FillWholeRect(t, c.colour, static_cast<int>(x) + col * sx,
                        static_cast<int>(c.y) + row * sy, (end - col) * sx, sy);
        else
          FillRect(t, c.colour, x + col * c.scaleX, c.y + row * c.scaleY, (end - col) * c.scaleX,
                   c.scaleY);
      }
    }
    x += font::GLYPH_WIDTH * c.scaleX;
  }
}

void RasteriseCommands(Target t, size_t from) {
  const Recording& frame = canvas.frame;
  for (size_t i = from; i < frame.calls.size(); ++i) {
    const Command& c = frame.calls[i];
    c.text ? RasteriseText(t, c, TextOf(frame, c)) : RasteriseOval(t, c);
  }
}

// floor(v) - 1 and ceil(v) + 1 of a finite v, within [0, limit]: v pinned
// just outside that first, so a conversion to int rounds it, with no call.
int LowEdge(double v, int limit) {
  v = std::min(std::max(v, -2.0), limit + 2.0);
  int i = static_cast<int>(v);
  return std::clamp(i - (i > v) - 1, 0, limit);
}

int HighEdge(double v, int limit) {
  v = std::min(std::max(v, -2.0), limit + 2.0);
  int i = static_cast<int>(v);
  return std::clamp(i + (i < v) + 1, 0, limit);
}

// The pixels a call may draw on, with a pixel to spare on every side; the
// whole canvas when its numbers are too wild to say.
host::Box Bounds(const Command& c, std::u16string_view chars) {
  double x0 = c.x, y0 = c.y, x1, y1;
  if (c.text) {
    x1 = c.x + font::GlyphCount(chars) * font::GLYPH_WIDTH * c.scaleX;
    y1 = c.y + font::GLYPH_HEIGHT * c.scaleY;
  } else {
    x1 = c.x + c.w * c.scaleX;
    y1 = c.y + c.h * c.scaleY;
  }
  if (!std::isfinite(x0 + x1 + y0 + y1)) return WHOLE;
  int bx = LowEdge(std::min(x0, x1), CANVAS_WIDTH), by = LowEdge(std::min(y0, y1), CANVAS_HEIGHT);
  return {bx, by, HighEdge(std::max(x0, x1), CANVAS_WIDTH) - bx,
          HighEdge(std::max(y0, y1), CANVAS_HEIGHT) - by};
}

[[gnu::always_inline]] inline void Touch(Tiles& tiles, host::Box b) {
  if (b.w <= 0 || b.h <= 0) return;
  int tx0 = b.x / TILE, tx1 = (b.x + b.w - 1) / TILE;
  int ty0 = b.y / TILE, ty1 = (b.y + b.h - 1) / TILE;
  // A flame's box lies across two tiles at most each way: its corners' tiles
  // are all it touches, set with four stores rather than a loop of fills.
  if (tx1 - tx0 <= 1 && ty1 - ty0 <= 1) {
    tiles[ty0 * TILES_X + tx0] = tiles[ty0 * TILES_X + tx1] = true;
    tiles[ty1 * TILES_X + tx0] = tiles[ty1 * TILES_X + tx1] = true;
    return;
  }
  for (int ty = ty0; ty <= ty1; ++ty)
    for (int tx = tx0; tx <= tx1; ++tx) tiles[ty * TILES_X + tx] = true;
}

// The tiles as rectangles: runs along each row of tiles, a run that repeats
// the one above it extending that rectangle downwards.
int TilesToBoxes(const Tiles& tiles, host::Box* boxes) {
  int count = 0;
  int open[TILES_X];  // per starting column: the box its last run went to, or -1
  std::fill(std::begin(open), std::end(open), -1);
  for (int ty = 0; ty < TILES_Y; ++ty) {
    int next[TILES_X];
    std::fill(std::begin(next), std::end(next), -1);
    for (int tx = 0; tx < TILES_X;) {
      if (!tiles[ty * TILES_X + tx]) {
        ++tx;
        continue;
      }
      int end = tx + 1;
      while (end < TILES_X && tiles[ty * TILES_X + end]) ++end;
      int x = tx * TILE, w = std::min(end * TILE, CANVAS_WIDTH) - x;
      int y = ty * TILE, h = std::min(y + TILE, CANVAS_HEIGHT) - y;
      int above = open[tx];
      if (above >= 0 && boxes[above].x == x && boxes[above].w == w) {
        boxes[above].h += h;
        next[tx] = above;
      } else {
        boxes[count] = {x, y, w, h};
        next[tx] = count++;
      }
      tx = end;
    }
    std::copy(std::begin(next), std::end(next), std::begin(open));
  }
  return count;
}

uint32_t* CanvasPixels() {
  if (canvas.pixels.empty()) canvas.pixels.assign(CANVAS_WIDTH * CANVAS_HEIGHT, OPAQUE);
  return canvas.pixels.data();
}

// Whether c, with its characters chars, repeats call n of the frame shown.
bool RepeatsShown(size_t n, const Command& c, const char16_t* chars) {
  const Recording& shown = canvas.shown;
  // Pointers, not a count: the count divides by the size of a call.
  const Command* s = shown.calls.data() + n;
  if (s >= shown.calls.data() + shown.calls.size()) return false;
  return std::memcmp(s, &c, DRAWN_BYTES) == 0 &&
         (c.textLength == 0 ||
          std::memcmp(shown.text.data() + s->textAt, chars, c.textLength * sizeof(char16_t)) == 0);
}

// Writes down the calls a frame has so far only counted: they are those at
// the start of the frame shown, and their texts the start of its text.
void WriteDownRepeated() {
  if (!canvas.counting) return;
  canvas.counting = false;
  const Recording& shown = canvas.shown;
  Recording& frame = canvas.frame;
  MakeRoom(frame, shown);
  frame.calls.assign(shown.calls.begin(), shown.calls.begin() + canvas.repeated);
  size_t textEnd = 0;
  frame.touched = {};
  for (const Command& c : frame.calls) {
    textEnd = std::max(textEnd, c.textAt + c.textLength);
    Touch(frame.touched, c.bounds);
  }
  frame.text.assign(shown.text, 0, textEnd);
  canvas.repeated = 0;
}

// Brings the canvas up to date with everything drawn so far.
void Rasterise() {
  WriteDownRepeated();
  Target t{CanvasPixels(), CANVAS_WIDTH};
  if (canvas.clearPending) {
    FillBox(t, WHOLE, OPAQUE);
    canvas.clearPending = false;
  }
  RasteriseCommands(t, canvas.rasterised);
  canvas.rasterised = canvas.frame.calls.size();
}

// Hot in a frame of flames, which writes down hundreds of calls: optimised
// for speed, not for size as the cold call to it is.
[[gnu::noinline, gnu::hot]] void Keep(const Command& c, std::u16string_view chars) {
  Recording& frame = canvas.frame;
  if (frame.calls.size() >= MAX_RECORDED) {
    Rasterise();
    frame.calls.clear();
    frame.text.clear();
    canvas.rasterised = 0;
    canvas.comparable = false;
  }
  // Filled in where it is kept, rather than copied there.
  if (frame.calls.capacity() == 0) frame.calls.reserve(FIRST_ROOM);
  Command& kept = frame.calls.emplace_back(c);
  // Worked out from the call as made, not read back from where it was just put.
  const host::Box bounds = Bounds(c, chars);
  kept.bounds = bounds;
  Touch(frame.touched, bounds);
  kept.textAt = frame.text.size();
  if (!chars.empty()) frame.text.append(chars);
}

// Out of the way of the call that only repeats the frame shown, which an
// idle frame makes every time.
[[gnu::noinline, gnu::cold]] void WriteDown(const Command& c, std::u16string_view chars) {
  WriteDownRepeated();
  Keep(c, chars);
}

// Any call of a frame not only counted, or the first that differs: while
// counting, Record has just found that it does not repeat the frame shown.
[[gnu::noinline, gnu::cold]] void RecordOther(const Command& c, std::u16string_view chars) {
  canvas.sameSoFar = canvas.sameSoFar && !canvas.counting &&
                     RepeatsShown(canvas.frame.calls.size(), c, chars.data());
  WriteDown(c, chars);
}

// An idle frame's call repeats the frame shown: compared and counted, no more.
void Record(const Command& c, std::u16string_view chars) {
  if (canvas.counting && canvas.sameSoFar && RepeatsShown(canvas.repeated, c, chars.data())) {
    ++canvas.repeated;
    return;
  }
  RecordOther(c, chars);
}

int64_t Area(const host::Box& b) {
  return static_cast<int64_t>(b.w) * b.h;
}

// Makes the changed tiles black, as the memory still holds the frame shown:
// black but for what its calls drew, each within its bounds, and those lie
// in the changed tiles. Scattered flames leave most of a tile black, so
// clearing only where they were writes a small part of the memory.
void ClearChanged(Target t, const host::Box* boxes, int count) {
  int64_t tiles = 0, drawn = 0;
  for (int i = 0; i < count; ++i) tiles += Area(boxes[i]);
  for (const Command& c : canvas.shown.calls) drawn += Area(c.bounds);
  if (drawn < tiles) {
    for (const Command& c : canvas.shown.calls) FillBox(t, c.bounds, OPAQUE);
  } else {
    for (int i = 0; i < count; ++i) FillBox(t, boxes[i], OPAQUE);
  }
}

}  // namespace

namespace detail {

int DrawChangesInto(uint32_t* pixels, int pitch, bool whole, host::Box* boxes) {
  WriteDownRepeated();
  Target t{pixels, pitch};
  if (!canvas.comparable) {
    // Part of the frame survives only in the canvas: copy it across.
    Rasterise();
    for (int y = 0; y < CANVAS_HEIGHT; ++y)
      std::copy_n(canvas.pixels.data() + y * CANVAS_WIDTH, CANVAS_WIDTH,
                  pixels + static_cast<std::ptrdiff_t>(y) * pitch);
    boxes[0] = WHOLE;
    return 1;
  }
  int count = 0;
  if (whole || !canvas.shownValid) {
    boxes[count++] = WHOLE;
    FillBox(t, WHOLE, OPAQUE);
  } else {
    Tiles changed = canvas.frame.touched;
    for (size_t i = 0; i < changed.size(); ++i) changed[i] = changed[i] || canvas.shown.touched[i];
    count = TilesToBoxes(changed, boxes);
    ClearChanged(t, boxes, count);
  }
  RasteriseCommands(t, 0);
  return count;
}

[[gnu::hot]] bool SameAsShown() {
  size_t calls = canvas.counting ? canvas.repeated : canvas.frame.calls.size();
  return canvas.shownValid && canvas.comparable && canvas.sameSoFar &&
         calls == canvas.shown.calls.size();
}

void RememberShown() {
  WriteDownRepeated();
  // Swapped, not copied: the frame, which a program that never clears draws
  // on over, is then the whole of the frame shown, only counted.
  std::swap(canvas.shown, canvas.frame);
  canvas.counting = true;
  canvas.repeated = canvas.shown.calls.size();
  canvas.shownValid = canvas.comparable;
  canvas.sameSoFar = true;
}

void ResetCanvas() {
  canvas = {};
}

}  // namespace detail

// The frame's own recording is left as it is until a call differs from the
// frame shown: an unchanged frame never touches it.
[[gnu::hot]] void Cls() {
  canvas.counting = true;
  canvas.repeated = 0;
  canvas.rasterised = 0;
  canvas.clearPending = true;
  canvas.comparable = true;
  canvas.sameSoFar = true;
}

[[gnu::hot]] void SetColor(int r, int g, int b) {
  if ((r | g | b) & ~0xFF) {
    r = Clamp255(r);
    g = Clamp255(g);
    b = Clamp255(b);
  }
  uint32_t red = r, green = g, blue = b;
  canvas.penColour = host::FRAME_IN_RGBA ? OPAQUE | blue << 16 | green << 8 | red
                                         : OPAQUE | red << 16 | green << 8 | blue;
}

[[gnu::hot]] void SetScale(double sx, double sy) {
  canvas.scaleX = sx;
  canvas.scaleY = sy;
}

namespace detail {
int OvalVertexCount(double rx, double ry) {
  double sum = std::floor(rx + ry);
  int n =
      std::isfinite(sum) ? static_cast<int>(std::clamp(sum, 12.0, double{MAX_OVAL_VERTICES})) : 12;
  return n / 4 * 4;
}
}  // namespace detail

[[gnu::hot]] int TextWidth(std::u16string_view text) {
  return font::GlyphCount(text) * font::GLYPH_WIDTH;
}

[[gnu::hot]] void DrawOval(double x, double y, double w, double h) {
  Record(Command{canvas.scaleX, canvas.scaleY, x, y, w, h, 0, canvas.penColour, 0, 0, {}}, {});
}

[[gnu::hot]] void DrawText(std::u16string_view text, double x, double y) {
  Record(Command{canvas.scaleX, canvas.scaleY, x, y, 0, 0, text.size(), canvas.penColour, 1, 0, {}},
         text);
}

namespace detail {
uint32_t CanvasPixel(int x, int y) {
  if (x < 0 || x >= CANVAS_WIDTH || y < 0 || y >= CANVAS_HEIGHT) return 0;
  Rasterise();
  uint32_t p = canvas.pixels[y * CANVAS_WIDTH + x];
  return host::FRAME_IN_RGBA ? (p & 0xFF) << 16 | (p & 0xFF00) | (p >> 16 & 0xFF) : p & 0xFFFFFF;
}
}  // namespace detail

}  // namespace kit
