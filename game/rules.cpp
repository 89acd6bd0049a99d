// Rule changes: every RULE_PERIOD_MS of a flight one rule, drawn at random
// from those that would change something, is changed and announced.
#include "game.h"

namespace {

constexpr double GRAVITY_INSANE = 0.03f;

void SetSpin(double value, const char16_t* text) {
  game.spin = value;
  Announce(text);
}

void SetGravity(double value, const char16_t* text) {
  game.gravity = value;
  Announce(text);
}

void SwitchTwoSlots() {
  int i = kit::Rand(0, 3);
  int d = kit::Rand(1, 3);
  int j = (i + d) % 4;
  int p = game.slotKeys[i], q = game.slotKeys[j];
  game.slotKeys[i] = q;
  game.slotKeys[j] = p;
  Announce(u"SWITCHED " + game.keyLabels[p] + u" AND " + game.keyLabels[q]);
}

// One draw of the rule table; a row whose condition fails changes nothing.
void TryRule(int r) {
  const double spin = game.spin, gravity = game.gravity;
  switch (r) {
    case 0:
      if (spin != 0) SetSpin(0, u"ROTATION OFF");
      break;
    case 1:
      if (spin <= 0) SetSpin(1, u"CLOCKWISE");
      break;
    case 2:
      if (spin >= 0) SetSpin(-1, u"COUNTERCLOCKWISE");
      break;
    case 3:
      if (spin <= 0) SetSpin(1.5, u"FAST CLOCKWISE");
      break;
    case 4:
      if (spin >= 0) SetSpin(-1.5, u"FAST COUNTERCLOCKWISE");
      break;
    case 6:
      if (gravity != 0) SetGravity(0, u"GRAVITY OFF");
      break;
    case 7:
      if (gravity <= 0) SetGravity(GRAVITY_NORMAL, u"NORMAL GRAVITY");
      break;
    case 8:
      if (gravity >= 0) SetGravity(-GRAVITY_NORMAL, u"INVERSE GRAVITY");
      break;
    case 9:
      if (gravity <= 0) SetGravity(GRAVITY_INSANE, u"INSANE GRAVITY");
      break;
    case 10:
      if (gravity >= 0) SetGravity(-GRAVITY_INSANE, u"SUPER NEGATIVE GRAVITY");
      break;
    case 11:
      SwitchTwoSlots();
      break;
    default:
      break;  // row 5 never applies
  }
}

}  // namespace

void CheckRuleChange() {
  if (kit::ClockDiff(kit::Millisecs(), game.nextChange) >= 0) {
    ChangeRules();
    game.nextChange = kit::ClockAdd(game.nextChange, RULE_PERIOD_MS);
  }
}

void ChangeRules() {
  game.changeDone = 0;
  while (game.changeDone != 1) TryRule(kit::Rand(0, 11));
}

void Announce(const std::u16string& text) {
  game.message = text;
  game.messageUntil = kit::ClockAdd(kit::Millisecs(), MESSAGE_MS);
  game.changeDone = 1;
}

// The countdown to the next change and the last change's message share the
// middle of the screen.
void DrawRuleText() {
  int32_t remaining = kit::ClockDiff(game.nextChange, kit::Millisecs());
  // Far behind after a stall, the due time lies in the past: show 0.0.
  if (remaining < 0) remaining = 0;
  if (remaining < COUNTDOWN_MS) DrawCentred(u"SKARVEL in " + FormatTime(remaining, 0), 400, 275);
  if (kit::ClockDiff(kit::Millisecs(), game.messageUntil) <= 0) DrawCentred(game.message, 400, 275);
}
