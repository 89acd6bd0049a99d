// Rule changes: every RULE_PERIOD_MS of a flight one rule, drawn at random
// from those that would change something, is changed and announced.
#include "game.h"

namespace {

constexpr double GRAVITY_INSANE = 0.03f;  // single precision on purpose, as GRAVITY_NORMAL

enum class When { NonZero, NotPositive, NotNegative, Never, Always };

// Row r of the table is drawn as r; a turning or a gravity in one sense is
// only set from zero or the opposite sense.
struct Rule {
  When when;
  double Game::*field;
  double value;
  const char16_t* message;
};

constexpr Rule RULES[] = {
    {When::NonZero, &Game::spin, 0, u"ROTATION OFF"},
    {When::NotPositive, &Game::spin, 1, u"CLOCKWISE"},
    {When::NotNegative, &Game::spin, -1, u"COUNTERCLOCKWISE"},
    {When::NotPositive, &Game::spin, 1.5, u"FAST CLOCKWISE"},
    {When::NotNegative, &Game::spin, -1.5, u"FAST COUNTERCLOCKWISE"},
    {When::Never, nullptr, 0, nullptr},  // keep: rows are drawn by index, and a 5 draws again
    {When::NonZero, &Game::gravity, 0, u"GRAVITY OFF"},
    {When::NotPositive, &Game::gravity, GRAVITY_NORMAL, u"NORMAL GRAVITY"},
    {When::NotNegative, &Game::gravity, -GRAVITY_NORMAL, u"INVERSE GRAVITY"},
    {When::NotPositive, &Game::gravity, GRAVITY_INSANE, u"INSANE GRAVITY"},
    {When::NotNegative, &Game::gravity, -GRAVITY_INSANE, u"SUPER NEGATIVE GRAVITY"},
    {When::Always, nullptr, 0, nullptr},  // two slots exchange their keys
};
constexpr int RULE_COUNT = sizeof RULES / sizeof RULES[0];

bool Applies(const Rule& rule) {
  switch (rule.when) {
    case When::NonZero:
      return game.*rule.field != 0;
    case When::NotPositive:
      return game.*rule.field <= 0;
    case When::NotNegative:
      return game.*rule.field >= 0;
    case When::Never:
      return false;
    case When::Always:
      return true;
  }
  return false;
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

// One draw of the table; a row whose condition fails changes nothing.
void TryRule(int r) {
  const Rule& rule = RULES[r];
  if (!Applies(rule)) return;
  if (!rule.field) return SwitchTwoSlots();
  game.*rule.field = rule.value;
  Announce(rule.message);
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
  // Announce ends the loop by setting changeDone; a row that does not apply draws again.
  while (game.changeDone != 1) TryRule(kit::Rand(0, RULE_COUNT - 1));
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
