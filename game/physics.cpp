// One physics tick of the craft: thrust from the held keys and gravity,
// the ring's turn, the motion, and the end of the flight at the field's edge.
#include "game.h"

void StepCraft() {
  game.pushX = 0;
  game.pushY = game.gravity;
  double a = game.craftAngle;
  for (int slot = 0; slot < NUM_KEYS; ++slot) {
    if (kit::KeyDown(game.keyCodes[game.slotKeys[slot]])) {
      // A thruster pushes the craft away from its own side.
      game.pushX -= kit::CosDeg(a) * THRUST;
      game.pushY -= kit::SinDeg(a) * THRUST;
      EmitFlame(a);
    }
    a += 90;
  }
  game.craftAngle += game.spin;
  game.craftVX += game.pushX;
  game.craftVY += game.pushY;
  game.craftX += game.craftVX;
  game.craftY += game.craftVY;
  bool outside = game.craftX < 0 || game.craftX >= FIELD_WIDTH || game.craftY < 0 ||
                 game.craftY >= FIELD_HEIGHT;
  // Only the tick that ends the flight scores it, at its own time: after a
  // stall the frame's clock runs ahead of its catch-up ticks.
  if (outside && game.gameState == STATE_PLAYING) {
    const int32_t flightTime = game.elapsed - game.ticksLeft * TICK_MS;
    if (flightTime > game.bestTime) game.bestTime = flightTime;
    game.gameState = STATE_OVER;
  }
}
