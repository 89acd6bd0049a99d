// Everything on screen but the flames: the craft with its thruster marks,
// the key legend, the times, and the two text helpers all text goes through.
#include "game.h"

namespace {

void SetColour(const Rgb& c) {
  kit::SetColor(c.r, c.g, c.b);
}

constexpr int GREY = 128;

// The best time changes at the end of a flight at most: its line is
// formatted then, not again at every frame.
struct BestLine {
  int32_t time = 0;
  std::u16string text;
};

BestLine bestLine;

const std::u16string& BestTimeText() {
  if (bestLine.time != game.bestTime)
    bestLine = {game.bestTime, u"your best: " + FormatTime(game.bestTime, 1)};
  return bestLine.text;
}

}  // namespace

void DrawCraft() {
  kit::SetColor(255, 255, 255);
  kit::DrawOval(game.craftX - CRAFT_RADIUS, game.craftY - CRAFT_RADIUS, 2 * CRAFT_RADIUS + 1,
                2 * CRAFT_RADIUS + 1);
  double a = game.craftAngle;
  for (int slot = 0; slot < NUM_KEYS; ++slot) {
    SetColour(game.keyColours[game.slotKeys[slot]]);
    kit::DrawOval(game.craftX + kit::CosDeg(a) * CRAFT_RADIUS - 3,
                  game.craftY + kit::SinDeg(a) * CRAFT_RADIUS - 3, 7, 7);
    a += 90;
  }
}

// The ready prompt is not here: UpdateReady draws it, under everything else.
void DrawHud() {
  int cx = 180;
  for (int i = 0; i < NUM_KEYS; ++i) {
    SetColour(game.keyColours[i]);
    kit::DrawOval(cx - 20, 540, 41, 41);
    SetColour(game.letterColours[i]);
    DrawCentred(game.keyLabels[i], cx, 560);
    cx += i == 1 ? 240 : 100;
  }
  if (game.bestTime > 0) {
    kit::SetColor(GREY, GREY, GREY);
    DrawCentred(BestTimeText(), 400, 40);
  }
  if (game.gameState == STATE_PLAYING) {
    kit::SetColor(GREY, GREY, GREY);
    DrawCentred(FormatTime(game.elapsed, 1), 400, 560);
    DrawRuleText();  // the countdown or the message, last of the frame
  }
}

void DrawCentred(std::u16string_view text, int cx, int cy) {
  kit::SetScale(2, 2);
  kit::DrawText(text, cx - kit::TextWidth(text), cy - 12);
  kit::SetScale(1, 1);
}

std::u16string FormatTime(int32_t ms, int longForm) {
  int32_t tenths = ms / 100 % 10;
  int32_t seconds = ms / 1000 % 60;
  int32_t minutes = ms / 60000;
  std::u16string text = longForm ? kit::IntToText(minutes) + u":" : u"";
  // Two digits of seconds in the long form: the last two of "0" and the number.
  text += longForm ? kit::Right(kit::IntToText(seconds).insert(0, 1, u'0'), 2)
                   : kit::IntToText(seconds);
  text += u'.';
  text += kit::IntToText(tenths);
  return text;
}
