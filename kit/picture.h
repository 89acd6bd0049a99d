// Where the 800x600 picture lies in a window of any size, and how its pixels
// are written in the window's format: plain functions of their inputs, so
// the hosts share them and a test checks them headless. The layout serves
// the SDL and Win32 hosts and the page (host_web.cpp's skarvel_fit); the
// scaling, packing and frame drawing serve the hosts that write the window's
// pixels themselves, SDL and Win32.
#pragma once

#include <cstdint>
#include <vector>

#include "host.h"

namespace kit::picture {

// Per destination pixel along one axis: the source pixels it covers and
// their weights, out of 1 << bits (256 enlarging, 65536 shrinking); one
// pixel alone when it lies wholly inside it.
struct Taps {
  std::vector<int> first, count;
  std::vector<int> weights;  // count[i] of them for pixel i, in order, none negative
  std::vector<int> start;    // index into weights for pixel i
  int bits = 8;
};

// The picture's place in the window: scale is the whole-number factor it is
// enlarged by, or 0 when it is scaled to w x h, sharp, through tapsX and tapsY.
struct Layout {
  int x, y, w, h;
  int scale;
  Taps tapsX, tapsY;
};

// How a 0xRRGGBB pixel is written in the window's own format: the parts of
// each channel's value, or as it is.
struct Packing {
  int bytes;  // per pixel: 2 or 4
  bool identity;
  uint32_t r[256], g[256], b[256];
};

// Memory rows the picture is written to.
struct Dest {
  uint8_t* pixels;
  int pitch;  // bytes
};

// As large as fits a width x height window with its proportions, centred:
// enlarged by a whole number where that fills the limiting side to within a
// tenth, as 1700x1300 shows it twice over; otherwise scaled to fill it.
Layout LayoutFor(int width, int height);
// Area weights for scaling n source pixels to m, larger or smaller: each
// destination pixel averages the stretch of source it covers.
Taps TapsFor(int n, int m);
// False for a format the kit cannot write (not 16 or 32 bits a pixel).
bool MakePacking(int bytes, uint32_t rmask, uint32_t gmask, uint32_t bmask, Packing* p);

inline uint32_t Pack(const Packing& p, uint32_t rgb) {
  if (p.identity) return rgb;
  return p.r[rgb >> 16 & 0xFF] | p.g[rgb >> 8 & 0xFF] | p.b[rgb & 0xFF];
}

// The window pixels that show box b of the canvas as l places it: on a
// boundary, those it shares with the canvas pixels around b too.
host::Box Covered(const Layout& l, const host::Box& b);
// Writes box b of canvas (CANVAS_HEIGHT rows of CANVAS_WIDTH pixels) into d
// as l places it; returns the window pixels written, Covered(l, b).
host::Box Compose(const uint32_t* canvas, const host::Box& b, const Layout& l, const Packing& p,
                  Dest d);
// Where the window is larger than the picture, the margin is black but for a
// thin grey frame just outside the picture, so the field's edge shows.
constexpr uint32_t FRAME_RGB = 0x707070;
constexpr int FRAME_PX = 3;
// The frame's sides in a width x height window as l places the picture, cut
// to the window: up to 4 written to sides, their count returned.
int FrameSides(const Layout& l, int width, int height, host::Box sides[4]);
// Clears d, memory of a width x height window, to black and draws the frame.
void DrawMargin(const Layout& l, int width, int height, const Packing& p, Dest d);

// Writes box b of canvas, unscaled, with its top-left at d's first pixel.
void Convert(const uint32_t* canvas, const host::Box& b, const Packing& p, Dest d);

}  // namespace kit::picture
