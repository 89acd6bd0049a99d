// The picture's place in a window of any size, for every host that shows it
// larger or smaller (the page too); scaling and pixel packing for the hosts
// that present into memory of the window's own size and format.
#include "picture.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <vector>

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

// The window pixels a box of canvas pixels touches along one axis, [*d0, *d1).
void Touched(int from, int count, int n, int m, int* d0, int* d1) {
  *d0 = static_cast<int>(int64_t{from} * m / n);
  *d1 = std::min(m, static_cast<int>((int64_t{from + count} * m + n - 1) / n));
}

// The picture's pixels over b, each the weighted mean of the canvas pixels it covers.
template <typename T>
host::Box Shrink(const uint32_t* canvas, const host::Box& b, const Layout& l, const Packing& p,
                 Dest d) {
  const Taps &tx = l.tapsX, &ty = l.tapsY;
  // 64-bit sums: 16-bit weights on both axes leave no room for a channel.
  const int bits = tx.bits + ty.bits;
  const uint64_t half = uint64_t{1} << (bits - 1);
  int x0, x1, y0, y1;
  Touched(b.x, b.w, CANVAS_WIDTH, l.w, &x0, &x1);
  Touched(b.y, b.h, CANVAS_HEIGHT, l.h, &y0, &y1);
  for (int y = y0; y < y1; ++y) {
    T* row = DestRow<T>(d, l.y + y) + l.x;
    for (int x = x0; x < x1; ++x) {
      uint64_t r = 0, g = 0, bl = 0;
      for (int j = 0; j < ty.count[y]; ++j) {
        const uint32_t* src = CanvasRow(canvas, ty.first[y] + j);
        uint64_t wy = static_cast<uint32_t>(ty.weights[ty.start[y] + j]);
        for (int i = 0; i < tx.count[x]; ++i) {
          uint64_t w = wy * static_cast<uint32_t>(tx.weights[tx.start[x] + i]);
          uint32_t px = src[tx.first[x] + i];
          r += w * (px >> 16 & 0xFF);
          g += w * (px >> 8 & 0xFF);
          bl += w * (px & 0xFF);
        }
      }
      auto mean = [bits, half](uint64_t sum) {
        return static_cast<uint32_t>((sum + half) >> bits);
      };
      uint32_t rgb = mean(r) << 16 | mean(g) << 8 | mean(bl);
      row[x] = static_cast<T>(Pack(p, rgb));
    }
  }
  return {l.x + x0, l.y + y0, x1 - x0, y1 - y0};
}

// a and b mixed, b weighing w out of 256.
inline uint32_t Mix(uint32_t a, uint32_t b, uint32_t w) {
  uint32_t v = 256 - w;
  uint32_t rb = ((a & 0xFF00FF) * v + (b & 0xFF00FF) * w + 0x800080) >> 8 & 0xFF00FF;
  uint32_t g = ((a & 0xFF00) * v + (b & 0xFF00) * w + 0x8000) >> 8 & 0xFF00;
  return rb | g;
}

// Along one axis, enlarging: for each window pixel the canvas pixel it lies
// in or starts in; for those on a boundary, also where they are and the
// weight of the next canvas pixel.
struct Steps {
  std::vector<int> first;
  std::vector<int> edge;  // window pixels on a boundary, from 0
  std::vector<uint32_t> weight;
};

Steps StepsOf(const Taps& t, int d0, int d1) {
  Steps s;
  for (int d = d0; d < d1; ++d) {
    s.first.push_back(t.first[d]);
    if (t.count[d] == 1) continue;
    s.edge.push_back(d - d0);
    s.weight.push_back(static_cast<uint32_t>(t.weights[t.start[d] + 1]));
  }
  return s;
}

// One canvas row widened to window pixels: each shows the canvas pixel it
// lies in, or mixes the two it straddles.
void WidenRow(const uint32_t* src, const Steps& sx, uint32_t* out) {
  const int n = static_cast<int>(sx.first.size()), edges = static_cast<int>(sx.edge.size());
  const int* first = sx.first.data();
  for (int i = 0; i < n; ++i) out[i] = src[first[i]];
  const int* edge = sx.edge.data();
  const uint32_t* weight = sx.weight.data();
  for (int j = 0; j < edges; ++j) {
    const uint32_t* s = src + first[edge[j]];
    out[edge[j]] = Mix(s[0], s[1], weight[j]);
  }
}

// Canvas rows widened, the last two kept: consecutive window rows share them.
struct WideRows {
  std::vector<uint32_t> row[2];
  int source[2] = {-1, -1};

  const uint32_t* Get(const uint32_t* canvas, int y, const Steps& sx) {
    for (int i = 0; i < 2; ++i)
      if (source[i] == y) return row[i].data();
    int i = source[0] < source[1] ? 0 : 1;  // the older, as rows only go down
    row[i].resize(sx.first.size());
    WidenRow(CanvasRow(canvas, y), sx, row[i].data());
    source[i] = y;
    return row[i].data();
  }
};

// Two rows mixed byte by byte, the second weighing w out of 256: every
// product fits 16 bits, so the compiler can do many at once.
void MixBytes(const uint8_t* __restrict a, const uint8_t* __restrict b, uint32_t w, int n,
              uint8_t* __restrict out) {
  const uint16_t wb = static_cast<uint16_t>(w), wa = static_cast<uint16_t>(256 - w);
  auto mix = [&](int i) { out[i] = static_cast<uint8_t>((a[i] * wa + b[i] * wb + 128) >> 8); };
  // In blocks of a fixed size, which the compiler turns into vector code.
  constexpr int BLOCK = 32;
  int i = 0;
  for (; i + BLOCK <= n; i += BLOCK)
    for (int k = 0; k < BLOCK; ++k) mix(i + k);
  for (; i < n; ++i) mix(i);
}

void MixRows(const uint32_t* top, const uint32_t* bottom, uint32_t w, int n, uint32_t* out) {
  MixBytes(reinterpret_cast<const uint8_t*>(top), reinterpret_cast<const uint8_t*>(bottom), w,
           4 * n, reinterpret_cast<uint8_t*>(out));
}

template <typename T>
void PackRow(const uint32_t* src, int n, const Packing& p, T* row) {
  if (sizeof(T) == 4 && p.identity) {
    std::memcpy(row, src, n * sizeof(T));
    return;
  }
  for (int i = 0; i < n; ++i) row[i] = static_cast<T>(Pack(p, src[i]));
}

// Enlarged by a fraction, sharp: a window pixel wholly inside a canvas pixel
// shows its colour, one on a boundary the mix of the two or four it covers by
// area. Each window row either repeats the one above, is one widened canvas
// row, or mixes two of them.
template <typename T>
host::Box Sharpen(const uint32_t* canvas, const host::Box& b, const Layout& l, const Packing& p,
                  Dest d) {
  const Taps& ty = l.tapsY;
  int x0, x1, y0, y1;
  Touched(b.x, b.w, CANVAS_WIDTH, l.w, &x0, &x1);
  Touched(b.y, b.h, CANVAS_HEIGHT, l.h, &y0, &y1);
  const int n = x1 - x0;
  const Steps sx = StepsOf(l.tapsX, x0, x1);
  WideRows wide;
  std::vector<uint32_t> mixed(n);
  for (int y = y0; y < y1; ++y) {
    T* row = DestRow<T>(d, l.y + y) + l.x + x0;
    bool one = ty.count[y] == 1;
    if (one && y > y0 && ty.count[y - 1] == 1 && ty.first[y - 1] == ty.first[y]) {
      std::memcpy(row, DestRow<T>(d, l.y + y - 1) + l.x + x0, n * sizeof(T));
      continue;
    }
    const uint32_t* top = wide.Get(canvas, ty.first[y], sx);
    const uint32_t* src = top;
    if (!one) {
      const uint32_t* bottom = wide.Get(canvas, ty.first[y] + 1, sx);
      uint32_t w = ty.weights[ty.start[y] + 1];
      MixRows(top, bottom, w, n, mixed.data());
      src = mixed.data();
    }
    PackRow(src, n, p, row);
  }
  return {l.x + x0, l.y + y0, n, y1 - y0};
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
  // The side that limits the picture, and a whole multiple if it comes close.
  bool wide =
      static_cast<int64_t>(width) * CANVAS_HEIGHT > static_cast<int64_t>(height) * CANVAS_WIDTH;
  int side = wide ? height : width, canvasSide = wide ? CANVAS_HEIGHT : CANVAS_WIDTH;
  int k = side / canvasSide;
  if (k >= 1 && 10 * k * canvasSide >= 9 * side) {
    l.scale = k;
    l.w = CANVAS_WIDTH * k;
    l.h = CANVAS_HEIGHT * k;
  } else {
    l.w = wide ? (height * CANVAS_WIDTH + CANVAS_HEIGHT / 2) / CANVAS_HEIGHT : width;
    l.h = wide ? height : (width * CANVAS_HEIGHT + CANVAS_WIDTH / 2) / CANVAS_WIDTH;
    l.w = std::clamp(l.w, 1, std::max(1, width));
    l.h = std::clamp(l.h, 1, std::max(1, height));
    l.tapsX = TapsFor(CANVAS_WIDTH, l.w);
    l.tapsY = TapsFor(CANVAS_HEIGHT, l.h);
  }
  l.x = std::max(0, (width - l.w) / 2);
  l.y = std::max(0, (height - l.h) / 2);
  return l;
}

// Enlarging mixes at most two pixels, by the 8-bit weights the byte mixing
// takes; shrinking averages up to 800, each of which would weigh nothing in
// 8 bits. Each weight is the difference of two rounded running totals of
// cover (in whole units of 1/m of a source pixel), so none is negative, they
// add up exactly, and a destination pixel wholly inside one source pixel gets
// it alone, with all the weight.
Taps TapsFor(int n, int m) {
  Taps t;
  t.bits = m >= n ? 8 : 16;
  const int64_t one = int64_t{1} << t.bits;
  for (int d = 0; d < m; ++d) {
    int64_t a = static_cast<int64_t>(d) * n, b = a + n;
    int i0 = static_cast<int>(a / m), i1 = static_cast<int>((b + m - 1) / m);
    t.first.push_back(i0);
    t.count.push_back(i1 - i0);
    t.start.push_back(static_cast<int>(t.weights.size()));
    int64_t covered = 0, given = 0;
    for (int i = i0; i < i1; ++i) {
      covered += std::min(b, int64_t{i + 1} * m) - std::max(a, int64_t{i} * m);
      int64_t total = (one * covered + n / 2) / n;
      t.weights.push_back(static_cast<int>(total - given));
      given = total;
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

host::Box Covered(const Layout& l, const host::Box& b) {
  if (l.scale > 0) return {l.x + b.x * l.scale, l.y + b.y * l.scale, b.w * l.scale, b.h * l.scale};
  int x0, x1, y0, y1;
  Touched(b.x, b.w, CANVAS_WIDTH, l.w, &x0, &x1);
  Touched(b.y, b.h, CANVAS_HEIGHT, l.h, &y0, &y1);
  return {l.x + x0, l.y + y0, x1 - x0, y1 - y0};
}

host::Box Compose(const uint32_t* canvas, const host::Box& b, const Layout& l, const Packing& p,
                  Dest d) {
  bool wide = p.bytes == 4;
  if (l.scale > 0)
    return wide ? Enlarge<uint32_t>(canvas, b, l, p, d) : Enlarge<uint16_t>(canvas, b, l, p, d);
  if (l.w > CANVAS_WIDTH)
    return wide ? Sharpen<uint32_t>(canvas, b, l, p, d) : Sharpen<uint16_t>(canvas, b, l, p, d);
  return wide ? Shrink<uint32_t>(canvas, b, l, p, d) : Shrink<uint16_t>(canvas, b, l, p, d);
}

int FrameSides(const Layout& l, int width, int height, host::Box sides[4]) {
  int x0 = std::max(0, l.x - FRAME_PX), y0 = std::max(0, l.y - FRAME_PX);
  int x1 = std::min(width, l.x + l.w + FRAME_PX), y1 = std::min(height, l.y + l.h + FRAME_PX);
  const host::Box all[4] = {{x0, y0, x1 - x0, l.y - y0},
                            {x0, l.y + l.h, x1 - x0, y1 - l.y - l.h},
                            {x0, l.y, l.x - x0, l.h},
                            {l.x + l.w, l.y, x1 - l.x - l.w, l.h}};
  int n = 0;
  for (const host::Box& b : all)
    if (b.w > 0 && b.h > 0) sides[n++] = b;
  return n;
}

void DrawMargin(const Layout& l, int width, int height, const Packing& p, Dest d) {
  for (int y = 0; y < height; ++y) std::memset(DestRow<uint8_t>(d, y), 0, width * p.bytes);
  host::Box sides[4];
  const uint32_t grey = Pack(p, FRAME_RGB);
  for (int i = 0, n = FrameSides(l, width, height, sides); i < n; ++i) {
    const host::Box& b = sides[i];
    for (int y = b.y; y < b.y + b.h; ++y) {
      if (p.bytes == 4)
        std::fill_n(DestRow<uint32_t>(d, y) + b.x, b.w, grey);
      else
        std::fill_n(DestRow<uint16_t>(d, y) + b.x, b.w, static_cast<uint16_t>(grey));
    }
  }
}

void Convert(const uint32_t* canvas, const host::Box& b, const Packing& p, Dest d) {
  if (p.bytes == 4)
    ConvertRows<uint32_t>(canvas, b, p, d);
  else
    ConvertRows<uint16_t>(canvas, b, p, d);
}

}  // namespace kit::picture
