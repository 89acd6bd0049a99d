// How far apart two screen colours look, to people of normal and of
// dichromatic vision: sRGB decoded to linear light, dichromacy simulated by
// the matrices of Machado, Oliveira and Fernandes (2009) at full severity in
// linear sRGB, CIELAB under D65, and CIEDE2000 between the results. Also the
// luminance contrast ratio that legibility guidelines for text ask for.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace colour {

using Vec = std::array<double, 3>;
using Mat = std::array<Vec, 3>;

struct Lab {
  double L, a, b;
};

enum class Vision { Normal, Protanopia, Deuteranopia, Tritanopia };

inline Vec Times(const Mat& m, const Vec& v) {
  Vec out{};
  for (int i = 0; i < 3; ++i) out[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
  return out;
}

// One 8-bit sRGB channel as linear light, 0 to 1.
inline double Linear(int channel) {
  double c = channel / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

inline Vec LinearOf(uint32_t rgb) {
  return {Linear(rgb >> 16 & 0xFF), Linear(rgb >> 8 & 0xFF), Linear(rgb & 0xFF)};
}

inline Vec Simulated(const Vec& linear, Vision vision) {
  static constexpr Mat PROTANOPIA = {{{0.152286, 1.052583, -0.204868},
                                      {0.114503, 0.786281, 0.099216},
                                      {-0.003882, -0.048116, 1.051998}}};
  static constexpr Mat DEUTERANOPIA = {{{0.367322, 0.860646, -0.227968},
                                        {0.280085, 0.672501, 0.047413},
                                        {-0.011820, 0.042940, 0.968881}}};
  static constexpr Mat TRITANOPIA = {{{1.255528, -0.076749, -0.178779},
                                      {-0.078411, 0.930809, 0.147602},
                                      {0.004733, 0.691367, 0.303900}}};
  if (vision == Vision::Normal) return linear;
  const Mat& m = vision == Vision::Protanopia     ? PROTANOPIA
                 : vision == Vision::Deuteranopia ? DEUTERANOPIA
                                                  : TRITANOPIA;
  Vec out = Times(m, linear);
  // A screen shows nothing outside its gamut.
  for (double& c : out) c = std::clamp(c, 0.0, 1.0);
  return out;
}

// Linear sRGB to CIE XYZ (D65).
constexpr Mat SRGB_TO_XYZ = {{{0.4124564, 0.3575761, 0.1804375},
                              {0.2126729, 0.7151522, 0.0721750},
                              {0.0193339, 0.1191920, 0.9503041}}};

// CIE luminance Y of linear sRGB, 0 to 1.
inline double Luminance(const Vec& linear) {
  return Times(SRGB_TO_XYZ, linear)[1];
}

inline Lab LabOfXyz(const Vec& xyz) {
  // D65 white as sRGB's own white maps it, so that white is exactly L* 100, a* b* 0.
  const Vec white = Times(SRGB_TO_XYZ, {1, 1, 1});
  auto f = [](double t) {
    constexpr double e = 216.0 / 24389.0, k = 24389.0 / 27.0;
    return t > e ? std::cbrt(t) : (k * t + 16) / 116;
  };
  double fx = f(xyz[0] / white[0]), fy = f(xyz[1] / white[1]), fz = f(xyz[2] / white[2]);
  return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

inline Lab LabOfLinear(const Vec& linear) {
  return LabOfXyz(Times(SRGB_TO_XYZ, linear));
}

// The neutral grey of the same luminance: what a greyscale screen shows.
inline Lab GreyLabOfLinear(const Vec& linear) {
  double y = Luminance(linear);
  return LabOfXyz(Times(SRGB_TO_XYZ, {y, y, y}));
}

// CIEDE2000, with kL = kC = kH = 1.
inline double DeltaE2000(const Lab& p, const Lab& q) {
  constexpr double PI = 3.14159265358979323846;
  auto deg = [](double r) { return r * 180 / PI; };
  auto rad = [](double d) { return d * PI / 180; };
  double c1 = std::hypot(p.a, p.b), c2 = std::hypot(q.a, q.b);
  double cMean = (c1 + c2) / 2;
  double c7 = std::pow(cMean, 7);
  double g = 0.5 * (1 - std::sqrt(c7 / (c7 + std::pow(25.0, 7))));
  double a1 = (1 + g) * p.a, a2 = (1 + g) * q.a;
  double cp1 = std::hypot(a1, p.b), cp2 = std::hypot(a2, q.b);
  auto hue = [&](double a, double b) {
    if (a == 0 && b == 0) return 0.0;
    double h = deg(std::atan2(b, a));
    return h < 0 ? h + 360 : h;
  };
  double h1 = hue(a1, p.b), h2 = hue(a2, q.b);
  double dL = q.L - p.L, dC = cp2 - cp1;
  double dh = 0;
  if (cp1 * cp2 != 0) {
    dh = h2 - h1;
    if (dh > 180) dh -= 360;
    if (dh < -180) dh += 360;
  }
  double dH = 2 * std::sqrt(cp1 * cp2) * std::sin(rad(dh / 2));
  double lMean = (p.L + q.L) / 2, cpMean = (cp1 + cp2) / 2;
  double hMean = h1 + h2;
  if (cp1 * cp2 != 0) {
    if (std::abs(h1 - h2) <= 180)
      hMean = (h1 + h2) / 2;
    else
      hMean = h1 + h2 < 360 ? (h1 + h2 + 360) / 2 : (h1 + h2 - 360) / 2;
  }
  double t = 1 - 0.17 * std::cos(rad(hMean - 30)) + 0.24 * std::cos(rad(2 * hMean)) +
             0.32 * std::cos(rad(3 * hMean + 6)) - 0.20 * std::cos(rad(4 * hMean - 63));
  double dTheta = 30 * std::exp(-std::pow((hMean - 275) / 25, 2));
  double cp7 = std::pow(cpMean, 7);
  double rc = 2 * std::sqrt(cp7 / (cp7 + std::pow(25.0, 7)));
  double l50 = (lMean - 50) * (lMean - 50);
  double sl = 1 + 0.015 * l50 / std::sqrt(20 + l50);
  double sc = 1 + 0.045 * cpMean;
  double sh = 1 + 0.015 * cpMean * t;
  double rt = -std::sin(rad(2 * dTheta)) * rc;
  double l = dL / sl, c = dC / sc, h = dH / sh;
  return std::sqrt(l * l + c * c + h * h + rt * c * h);
}

// How far apart two 0xRRGGBB colours look under vision, or in greyscale.
inline double Difference(uint32_t x, uint32_t y, Vision vision) {
  return DeltaE2000(LabOfLinear(Simulated(LinearOf(x), vision)),
                    LabOfLinear(Simulated(LinearOf(y), vision)));
}

inline double GreyDifference(uint32_t x, uint32_t y) {
  return DeltaE2000(GreyLabOfLinear(LinearOf(x)), GreyLabOfLinear(LinearOf(y)));
}

// WCAG's contrast ratio of two colours, 1 to 21, from their relative luminance.
inline double ContrastRatio(uint32_t x, uint32_t y) {
  double a = Luminance(LinearOf(x)), b = Luminance(LinearOf(y));
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

}  // namespace colour
