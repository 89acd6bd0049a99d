// The software canvas every frame is drawn on: filled polygons for ovals and
// a bitmap font, opaque, no anti-aliasing. A pixel belongs to a shape when its
// centre lies inside it, so a box of odd size at a whole-number offset gives a
// disc centred on a pixel, half a pixel right of and below its corner point.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "font.h"
#include "internal.h"
#include "kit.h"

namespace kit {
namespace {

alignas(64) uint32_t canvas[CANVAS_WIDTH * CANVAS_HEIGHT];
uint32_t colour = 0xFFFFFFFF;
double scaleX = 1, scaleY = 1;

constexpr uint32_t OPAQUE = 0xFF000000;
constexpr int MAX_OVAL_VERTICES = 4096;

int Clamp255(int v) {
  return std::clamp(v, 0, 255);
}

// Index of the first pixel whose centre is at or after a; far-off and NaN
// coordinates are pinned just outside the canvas.
int FirstCentreAtOrAfter(double a) {
  if (!(a > -1.0)) return -1;
  if (a > 1e6) return 1000000;
  return static_cast<int>(std::ceil(a - 0.5));
}

void FillSpan(int py, double xa, double xb) {
  if (py < 0 || py >= CANVAS_HEIGHT) return;
  int x0 = std::max(FirstCentreAtOrAfter(xa), 0);
  int x1 = std::min(FirstCentreAtOrAfter(xb), CANVAS_WIDTH);
  if (x0 >= x1) return;
  std::fill(canvas + py * CANVAS_WIDTH + x0, canvas + py * CANVAS_WIDTH + x1, colour);
}

void FillRect(double x, double y, double w, double h) {
  int y0 = std::max(FirstCentreAtOrAfter(y), 0);
  int y1 = std::min(FirstCentreAtOrAfter(y + h), CANVAS_HEIGHT);
  for (int py = y0; py < y1; ++py) FillSpan(py, x, x + w);
}

// Even-odd scanline fill of a closed polygon, sampled at pixel centres.
void FillPolygon(const double* xs, const double* ys, int n) {
  double top = *std::min_element(ys, ys + n), bottom = *std::max_element(ys, ys + n);
  if (!std::isfinite(top) || !std::isfinite(bottom)) return;
  int y0 = std::max(FirstCentreAtOrAfter(top), 0);
  int y1 = std::min(FirstCentreAtOrAfter(bottom), CANVAS_HEIGHT);
  double cross[MAX_OVAL_VERTICES];
  for (int py = y0; py < y1; ++py) {
    double sy = py + 0.5;
    int count = 0;
    for (int i = 0, j = n - 1; i < n; j = i++) {
      bool spans = (ys[i] <= sy && sy < ys[j]) || (ys[j] <= sy && sy < ys[i]);
      if (spans) cross[count++] = xs[i] + (sy - ys[i]) * (xs[j] - xs[i]) / (ys[j] - ys[i]);
    }
    std::sort(cross, cross + count);
    for (int k = 0; k + 1 < count; k += 2) FillSpan(py, cross[k], cross[k + 1]);
  }
}

}  // namespace

namespace detail {
uint32_t* Canvas() {
  return canvas;
}
void ResetCanvas() {
  std::fill(std::begin(canvas), std::end(canvas), OPAQUE);
  colour = 0xFFFFFFFF;
  scaleX = scaleY = 1;
}
}  // namespace detail

void Cls() {
  std::fill(std::begin(canvas), std::end(canvas), OPAQUE);
}

void SetColor(int r, int g, int b) {
  colour = OPAQUE | Clamp255(r) << 16 | Clamp255(g) << 8 | Clamp255(b);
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

void DrawOval(double x, double y, double w, double h) {
  double rx = w * scaleX / 2, ry = h * scaleY / 2;
  double cx = x + rx, cy = y + ry;
  int n = detail::OvalVertexCount(rx, ry);
  double xs[MAX_OVAL_VERTICES], ys[MAX_OVAL_VERTICES];
  for (int i = 0; i < n; ++i) {
    double a = 2 * std::numbers::pi * i / n;
    xs[i] = cx + std::cos(a) * rx;
    ys[i] = cy + std::sin(a) * ry;
  }
  FillPolygon(xs, ys, n);
}

int TextWidth(const std::u16string& text) {
  int width = 0;
  for (char16_t c : text)
    if (font::Glyph(c)) width += font::GLYPH_WIDTH;
  return width;
}

void DrawText(const std::u16string& text, double x, double y) {
  for (char16_t c : text) {
    const uint8_t* rows = font::Glyph(c);
    if (!rows) continue;
    for (int row = 0; row < font::GLYPH_HEIGHT; ++row)
      for (int col = 0; col < font::GLYPH_WIDTH; ++col)
        if (rows[row] & (0x80 >> col)) FillRect(x + col * scaleX, y + row * scaleY, scaleX, scaleY);
    x += font::GLYPH_WIDTH * scaleX;
  }
}

uint32_t PixelAt(int x, int y) {
  if (x < 0 || x >= CANVAS_WIDTH || y < 0 || y >= CANVAS_HEIGHT) return 0;
  return canvas[y * CANVAS_WIDTH + x] & 0xFFFFFF;
}

}  // namespace kit
