// Flames: one per firing thruster per tick, thrown from the craft's rim.
// They move once per frame and outlive the flight that made them.
#include "game.h"

namespace {

// Single precision held in a double on purpose, as GRAVITY_NORMAL: plain 0.2 moves every flame.
constexpr double FLAME_JITTER = 0.2f;  // pixels per frame, either way
constexpr double FLAME_SPEED = 2;      // pixels per frame

}  // namespace

void EmitFlame(double a) {
  // The vertical jitter is drawn first.
  double jy = kit::Rnd(-FLAME_JITTER, FLAME_JITTER);
  double jx = kit::Rnd(-FLAME_JITTER, FLAME_JITTER);
  TFlame().Init(game.craftX + kit::CosDeg(a) * CRAFT_RADIUS,
                game.craftY + kit::SinDeg(a) * CRAFT_RADIUS, kit::CosDeg(a) * FLAME_SPEED + jx,
                kit::SinDeg(a) * FLAME_SPEED + jy);
}

TFlame& TFlame::Init(double x0, double y0, double vx0, double vy0) {
  life = FLAME_LIFE;
  x = x0;
  y = y0;
  vx = vx0;
  vy = vy0;
  game.flameList.push_back(*this);
  return game.flameList.back();
}

bool TFlame::Draw() {
  x += vx;
  y += vy;
  kit::SetColor(2 * life, life, 0);
  kit::DrawOval(x - 1, y - 1, 3, 3);
  --life;
  return life >= 0;
}

void TFlame::DrawAll() {
  for (auto it = game.flameList.begin(); it != game.flameList.end();)
    it = it->Draw() ? std::next(it) : game.flameList.erase(it);
}
