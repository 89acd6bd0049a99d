// Scaling, centring and pixel packing for hosts that present into memory of
// the window's own size and format.
#include "picture.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "kit.h"

namespace kit::picture {
namespace {

template <typename T>
T* DestRow(Dest d, int y) {
  return reinterpret_cast<T*>(d.pixels + static_cast<std::ptrdiff_t>(y) * d.pitch);
}

const uint32_t* CanvasRow(const uint32_t* canvas, int y) {
  return canvas + static_cast<std::ptrdiff_t>(y) * CANVAS_WIDTH;
}

uint32_t ChannelPart(int value, uint32_t mask) {
  if (!mask) return 0;
  int shift = std::countr_zero(mask), bits = std::popcount(mask);
  uint32_t v = static_cast<uint32_t>(value);
  // Widening repeats the top bits, so white stays all ones.
  uint32_t scaled = bits >= 8 ? (v << (bits - 8)) | (v >> (16 - bits)) : v >> (8 - bits);
  return scaled << shift;
}

// Each canvas pixel of b becomes a scale x scale block: copied, never blended.
template <typename T>
host::Box Enlarge(const uint32_t* canvas, const host::Box& b, const Layout& l, const Packing& p,
                  Dest d) {
  const int k = l.scale;
  for (int y = b.y; y < b.y + b.h; ++y) {
    const uint32_t* src = CanvasRow(canvas, y) + b.x;
    T* row = DestRow<T>(d, l.y + y * k) + l.x + b.x * k;
    for (int i = 0; i < b.w; ++i) {
      T v = static_cast<T>(Pack(p, src[i]));
      for (int j = 0; j < k; ++j) row[i * k + j] = v;
    }
    for (int r = 1; r < k; ++r)
      std::memcpy(DestRow<T>(d, l.y + y * k + r) + l.x + b.x * k, row, b.w * k * sizeof(T));
  }
  return {l.x + b.x * k, l.y + b.y * k, b.w * k, b.h * k};
}

// The picture's pixels over b, each the weighted mean of the canvas pixels it covers.
template <typename T>
host::Box Shrink(const uint32_t* canvas, const host::Box& b, const Layout& l, const Packing& p,
                 Dest d) {
  const Taps &tx = l.tapsX, &ty = l.tapsY;
  int x0 = b.x * l.w / CANVAS_WIDTH, x1 = ((b.x + b.w) * l.w + CANVAS_WIDTH - 1) / CANVAS_WIDTH;
  int y0 = b.y * l.h / CANVAS_HEIGHT, y1 = ((b.y + b.h) * l.h + CANVAS_HEIGHT - 1) / CANVAS_HEIGHT;
  x1 = std::min(x1, l.w);
  y1 = std::min(y1, l.h);
  for (int y = y0; y < y1; ++y) {
    T* row = DestRow<T>(d, l.y + y) + l.x;
    for (int x = x0; x < x1; ++x) {
      uint32_t r = 0, g = 0, bl = 0;
      for (int j = 0; j < ty.count[y]; ++j) {
        const uint32_t* src = CanvasRow(canvas, ty.first[y] + j);
        uint32_t wy = ty.weights[ty.start[y] + j];
        for (int i = 0; i < tx.count[x]; ++i) {
          uint32_t w = wy * tx.weights[tx.start[x] + i], px = src[tx.first[x] + i];
          r += w * (px >> 16 & 0xFF);
          g += w * (px >> 8 & 0xFF);
          bl += w * (px & 0xFF);
        }
      }
      uint32_t rgb = (r + 32768) >> 16 << 16 | (g + 32768) >> 16 << 8 | (bl + 32768) >> 16;
      row[x] = static_cast<T>(Pack(p, rgb));
    }
  }
  return {l.x + x0, l.y + y0, x1 - x0, y1 - y0};
}

template <typename T>
void ConvertRows(const uint32_t* canvas, const host::Box& b, const Packing& p, Dest d) {
  for (int y = 0; y < b.h; ++y) {
    const uint32_t* src = CanvasRow(canvas, b.y + y) + b.x;
    T* row = DestRow<T>(d, y);
    for (int x = 0; x < b.w; ++x) row[x] = static_cast<T>(Pack(p, src[x]));
  }
}

}  // namespace

Layout LayoutFor(int width, int height) {
  Layout l{};
  if (width >= CANVAS_WIDTH && height >= CANVAS_HEIGHT) {
    l.scale = std::min(width / CANVAS_WIDTH, height / CANVAS_HEIGHT);
    l.w = CANVAS_WIDTH * l.scale;
    l.h = CANVAS_HEIGHT * l.scale;
  } else {
    double s = std::min(double(width) / CANVAS_WIDTH, double(height) / CANVAS_HEIGHT);
    l.w = std::max(1, static_cast<int>(std::lround(CANVAS_WIDTH * s)));
    l.h = std::max(1, static_cast<int>(std::lround(CANVAS_HEIGHT * s)));
    l.tapsX = TapsFor(CANVAS_WIDTH, l.w);
    l.tapsY = TapsFor(CANVAS_HEIGHT, l.h);
  }
  l.x = std::max(0, (width - l.w) / 2);
  l.y = std::max(0, (height - l.h) / 2);
  return l;
}

Taps TapsFor(int n, int m) {
  Taps t;
  double step = double(n) / m;
  for (int d = 0; d < m; ++d) {
    double a = d * step, b = std::min(double(n), (d + 1) * step);
    int i0 = static_cast<int>(a), i1 = std::min(n, static_cast<int>(std::ceil(b)));
    t.first.push_back(i0);
    t.count.push_back(i1 - i0);
    t.start.push_back(static_cast<int>(t.weights.size()));
    int sum = 0;
    for (int i = i0; i < i1; ++i) {
      double cover = std::min(b, i + 1.0) - std::max(a, double(i));
      int w = static_cast<int>(std::lround(256 * cover / (b - a)));
      if (i == i1 - 1) w = 256 - sum;  // the weights add up exactly
      t.weights.push_back(w);
      sum += w;
    }
  }
  return t;
}

bool MakePacking(int bytes, uint32_t rmask, uint32_t gmask, uint32_t bmask, Packing* p) {
  if ((bytes != 2 && bytes != 4) || !rmask || !gmask || !bmask) return false;
  p->bytes = bytes;
  p->identity = bytes == 4 && rmask == 0xFF0000 && gmask == 0xFF00 && bmask == 0xFF;
  for (int v = 0; v < 256; ++v) {
    p->r[v] = ChannelPart(v, rmask);
    p->g[v] = ChannelPart(v, gmask);
    p->b[v] = ChannelPart(v, bmask);
  }
  return true;
}

host::Box Compose(const uint32_t* canvas, const host::Box& b, const Layout& l, const Packing& p,
                  Dest d) {
  bool wide = p.bytes == 4;
  if (l.scale > 0)
    return wide ? Enlarge<uint32_t>(canvas, b, l, p, d) : Enlarge<uint16_t>(canvas, b, l, p, d);
  return wide ? Shrink<uint32_t>(canvas, b, l, p, d) : Shrink<uint16_t>(canvas, b, l, p, d);
}

void Convert(const uint32_t* canvas, const host::Box& b, const Packing& p, Dest d) {
  if (p.bytes == 4)
    ConvertRows<uint32_t>(canvas, b, p, d);
  else
    ConvertRows<uint16_t>(canvas, b, p, d);
}

}  // namespace kit::picture
