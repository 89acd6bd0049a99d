// The game record, start-up, the frame loop and the four state handlers.
#include "game.h"

Game game;

// Each pad way pushes the craft as its key's thruster does at the start of a
// flight, and each touch button wears its key's legend.
void BindPlayKeys() {
  constexpr int WAYS[NUM_KEYS] = {kit::PAD_LEFT, kit::PAD_UP, kit::PAD_RIGHT, kit::PAD_DOWN};
  for (int i = 0; i < NUM_KEYS; ++i) {
    const Rgb& c = game.keyColours[i];
    kit::PlayKey(game.keyCodes[i], WAYS[i], game.keyLabels[i], c.r, c.g, c.b);
  }
  kit::ClaimKey(kit::KEY_ESCAPE);
}

void StartUp(int colourBlind) {
  game = Game{};
  game.keyLabels = {u"D", u"F", u"J", u"K"};
  game.keyCodes = {'D', 'F', 'J', 'K'};
  UsePalette(colourBlind);
  game.tickTimer = kit::CreateTimer(TICKS_PER_SECOND);
  kit::SetAppTitle(u"Skarvel");
  kit::SeedRnd(kit::Millisecs());
  BindPlayKeys();
  kit::Graphics(800, 600, 0, 60, 0);
}

bool KeepRunning() {
  // A tap of Escape shorter than a frame is still a request to quit.
  if (kit::KeyDown(kit::KEY_ESCAPE) || kit::KeyHit(kit::KEY_ESCAPE)) return false;
  return !kit::AppTerminate();
}

void RunFrame() {
  FollowArguments();
  kit::Cls();
  // The handler draws first (the ready prompt), so the flames, craft and HUD lie over it.
  switch (game.gameState) {
    case STATE_RESET:
      ResetFlight();
      break;
    case STATE_READY:
      UpdateReady();
      break;
    case STATE_PLAYING:
      UpdatePlaying();
      break;
    case STATE_OVER:
      UpdateOver();
      break;
    default:
      break;
  }
  TFlame::DrawAll();
  DrawCraft();
  DrawHud();
  // Wait, then present: the wait is the game's only pacing. The kit shows the frame as the wait
  // begins, so the present after it finds nothing new.
  game.pendingTicks = kit::Wait(game.tickTimer);
  kit::Flip(0);
}

void ResetFlight() {
  game.craftX = 400;
  game.craftY = 300;
  game.craftVX = 0;
  game.craftVY = 0;
  game.craftAngle = 0;
  game.spin = 0;
  game.gravity = GRAVITY_NORMAL;
  game.slotKeys = {0, 1, 2, 3};
  game.gameState = STATE_READY;
}

void UpdateReady() {
  for (int i = 0; i < NUM_KEYS; ++i) {
    if (kit::KeyHit(game.keyCodes[i])) {
      game.gameState = STATE_PLAYING;
      game.startTime = kit::Millisecs();
      game.nextChange = kit::ClockAdd(game.startTime, RULE_PERIOD_MS);
      // Already past, whatever the clock reads: no message from an earlier flight.
      game.messageUntil = kit::ClockAdd(game.startTime, -1);
      break;
    }
  }
  kit::SetColor(255, 255, 255);
  // Its length known when built, not counted every frame.
  static constexpr std::u16string_view PROMPT = u"hit D,F,J or K to start";
  DrawCentred(PROMPT, 400, 250);
}

void UpdatePlaying() {
  game.elapsed = kit::ClockDiff(kit::Millisecs(), game.startTime);
  const int ticks = game.pendingTicks;
  for (int t = 0; t < ticks; ++t) {
    game.ticksLeft = ticks - 1 - t;
    StepCraft();
  }
  game.ticksLeft = 0;
  CheckRuleChange();
}

void UpdateOver() {
  kit::FlushKeys();
  game.gameState = STATE_RESET;
  for (int i = 0; i < NUM_KEYS; ++i)
    if (kit::KeyDown(game.keyCodes[i])) game.gameState = STATE_OVER;
}
