// The software canvas every frame is drawn on: filled polygons for ovals and
// a bitmap font, opaque, no anti-aliasing. A pixel belongs to a shape when its
// centre lies inside it, so a box of odd size at a whole-number offset gives a
// disc centred on a pixel, half a pixel right of and below its corner point.
//
// Drawing calls are recorded and rasterised only when the pixels are needed,
// so a frame whose calls repeat the last frame shown costs neither the
// rasterising nor the upload: a game idling at its prompt costs next to nothing.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <numbers>
#include <string>
#include <unordered_map>
#include <vector>

#include "font.h"
#include "internal.h"
#include "kit.h"

namespace kit {
namespace {

alignas(64) uint32_t canvas[CANVAS_WIDTH * CANVAS_HEIGHT];
// Where rasterising writes: the canvas, or a window frame lent by the host.
uint32_t* target = canvas;
int targetPitch = CANVAS_WIDTH;
uint32_t fillColour;              // of the shape being rasterised
uint32_t penColour = 0xFFFFFFFF;  // in force for the next calls
double scaleX = 1, scaleY = 1;

constexpr uint32_t OPAQUE = 0xFF000000;
constexpr int MAX_OVAL_VERTICES = 4096;
// Past this many calls since the last Cls the frame is rasterised at once and
// no longer compared, so a program that never clears cannot grow it forever.
constexpr size_t MAX_RECORDED = 1 << 20;

struct Command {
  bool text;
  uint32_t colour;
  double scaleX, scaleY;
  double x, y, w, h;
  std::u16string chars;
  bool operator==(const Command&) const = default;
};

// What was drawn since the last Cls; the canvas is black plus these.
std::vector<Command> frame;
size_t rasterised = 0;      // commands of frame already in the pixels
bool clearPending = false;  // the last Cls has not reached the pixels yet
bool comparable = true;     // frame still lists every call since the last Cls
std::vector<Command> shownFrame;
bool shownValid = false;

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

void FillSpan(int py, double xa, double xb) {
  if (py < 0 || py >= CANVAS_HEIGHT) return;
  int x0 = std::max(FirstCentreAtOrAfter(xa), 0);
  int x1 = std::min(FirstCentreAtOrAfter(xb), CANVAS_WIDTH);
  if (x0 >= x1) return;
  uint32_t* row = target + static_cast<std::ptrdiff_t>(py) * targetPitch;
  std::fill(row + x0, row + x1, fillColour);
}

void FillRect(double x, double y, double w, double h) {
  int y0 = std::max(FirstCentreAtOrAfter(y), 0);
  int y1 = std::min(FirstCentreAtOrAfter(y + h), CANVAS_HEIGHT);
  for (int py = y0; py < y1; ++py) FillSpan(py, x, x + w);
}

// Fills a convex polygon, sampled at pixel centres: each row is filled
// between the leftmost and rightmost crossing of the edges that span its
// centre line, an edge spanning [top, bottom). Walking the edges once keeps
// the hundreds of tiny flame discs of a frame cheap.
void FillConvexPolygon(const double* xs, const double* ys, int n) {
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
  static double left[CANVAS_HEIGHT], right[CANVAS_HEIGHT];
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
    if (left[py] < right[py]) FillSpan(py, left[py], right[py]);
}

// Sets every pixel of a frame to value: one row filled, then copied down.
void FillFrame(uint32_t* pixels, int pitch, uint32_t value) {
  std::fill_n(pixels, CANVAS_WIDTH, value);
  for (int y = 1; y < CANVAS_HEIGHT; ++y)
    std::memcpy(pixels + static_cast<std::ptrdiff_t>(y) * pitch, pixels,
                CANVAS_WIDTH * sizeof(uint32_t));
}

// The polygon's unit vertices for n, worked out once: hundreds of flames a
// frame share the same few sizes.
const std::vector<double>& UnitCircle(int n) {
  static std::unordered_map<int, std::vector<double>> tables;
  static int lastN = 0;
  static const std::vector<double>* last = nullptr;
  if (n == lastN) return *last;
  std::vector<double>& t = tables[n];
  lastN = n;
  last = &t;
  if (t.empty()) {
    for (int i = 0; i < n; ++i) {
      double a = 2 * std::numbers::pi * i / n;
      t.push_back(std::cos(a));
      t.push_back(std::sin(a));
    }
  }
  return t;
}

void RasteriseOval(const Command& c) {
  double rx = c.w * c.scaleX / 2, ry = c.h * c.scaleY / 2;
  double cx = c.x + rx, cy = c.y + ry;
  int n = detail::OvalVertexCount(rx, ry);
  if (!std::isfinite(cx + cy + rx + ry)) return;
  const std::vector<double>& unit = UnitCircle(n);
  double xs[MAX_OVAL_VERTICES], ys[MAX_OVAL_VERTICES];
  for (int i = 0; i < n; ++i) {
    xs[i] = cx + unit[2 * i] * rx;
    ys[i] = cy + unit[2 * i + 1] * ry;
  }
  FillConvexPolygon(xs, ys, n);
}

void RasteriseText(const Command& c) {
  double x = c.x;
  for (char16_t ch : c.chars) {
    const uint8_t* rows = font::Glyph(ch);
    if (!rows) continue;
    for (int row = 0; row < font::GLYPH_HEIGHT; ++row) {
      // Runs of ink along the row, each filled as one magnified rectangle.
      for (int col = 0; col < font::GLYPH_WIDTH;) {
        if (!(rows[row] & (0x80 >> col))) {
          ++col;
          continue;
        }
        int end = col + 1;
        while (end < font::GLYPH_WIDTH && (rows[row] & (0x80 >> end))) ++end;
        FillRect(x + col * c.scaleX, c.y + row * c.scaleY, (end - col) * c.scaleX, c.scaleY);
        col = end;
      }
    }
    x += font::GLYPH_WIDTH * c.scaleX;
  }
}

void RasteriseCommands(size_t from) {
  for (size_t i = from; i < frame.size(); ++i) {
    fillColour = frame[i].colour;
    frame[i].text ? RasteriseText(frame[i]) : RasteriseOval(frame[i]);
  }
}

// Brings the canvas up to date with everything drawn so far.
void Rasterise() {
  if (clearPending) {
    FillFrame(canvas, CANVAS_WIDTH, OPAQUE);
    clearPending = false;
  }
  RasteriseCommands(rasterised);
  rasterised = frame.size();
}

void Record(Command c) {
  if (frame.size() >= MAX_RECORDED) {
    Rasterise();
    frame.clear();
    rasterised = 0;
    comparable = false;
  }
  frame.push_back(std::move(c));
}

}  // namespace

namespace detail {

void DrawFrameInto(uint32_t* pixels, int pitch) {
  if (!comparable) {
    // Part of the frame survives only in the canvas: copy it across first.
    Rasterise();
    for (int y = 0; y < CANVAS_HEIGHT; ++y)
      std::copy_n(canvas + y * CANVAS_WIDTH, CANVAS_WIDTH,
                  pixels + static_cast<std::ptrdiff_t>(y) * pitch);
    return;
  }
  FillFrame(pixels, pitch, OPAQUE);
  target = pixels;
  targetPitch = pitch;
  RasteriseCommands(0);
  target = canvas;
  targetPitch = CANVAS_WIDTH;
}

bool SameAsShown() {
  return shownValid && comparable && frame == shownFrame;
}

void RememberShown() {
  shownFrame = frame;
  shownValid = comparable;
}

void ResetCanvas() {
  frame.clear();
  shownFrame.clear();
  rasterised = 0;
  clearPending = false;
  comparable = true;
  shownValid = false;
  FillFrame(canvas, CANVAS_WIDTH, OPAQUE);
  penColour = 0xFFFFFFFF;
  scaleX = scaleY = 1;
}

}  // namespace detail

void Cls() {
  frame.clear();
  rasterised = 0;
  clearPending = true;
  comparable = true;
}

void SetColor(int r, int g, int b) {
  penColour = OPAQUE | Clamp255(r) << 16 | Clamp255(g) << 8 | Clamp255(b);
}

void SetScale(double sx, double sy) {
  scaleX = sx;
  scaleY = sy;
}

namespace detail {
int OvalVertexCount(double rx, double ry) {
  double sum = std::floor(rx + ry);
  int n =
      std::isfinite(sum) ? static_cast<int>(std::clamp(sum, 12.0, double{MAX_OVAL_VERTICES})) : 12;
  return n / 4 * 4;
}
}  // namespace detail

int TextWidth(const std::u16string& text) {
  int width = 0;
  for (char16_t c : text)
    if (font::Glyph(c)) width += font::GLYPH_WIDTH;
  return width;
}

void DrawOval(double x, double y, double w, double h) {
  Record(Command{false, penColour, scaleX, scaleY, x, y, w, h, {}});
}

void DrawText(const std::u16string& text, double x, double y) {
  Record(Command{true, penColour, scaleX, scaleY, x, y, 0, 0, text});
}

namespace detail {
uint32_t CanvasPixel(int x, int y) {
  if (x < 0 || x >= CANVAS_WIDTH || y < 0 || y >= CANVAS_HEIGHT) return 0;
  Rasterise();
  return canvas[y * CANVAS_WIDTH + x] & 0xFFFFFF;
}
}  // namespace detail

}  // namespace kit
