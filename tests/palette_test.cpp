// The keys' colours as players of every colour vision see them: the colour
// science checked against published figures, then both palettes measured
// from the pixels the kit draws, and the choice of palette by the program's
// arguments, at the start and restated while it runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "colour_science.h"
#include "host.h"
#include "internal.h"
#include "scenario.h"

namespace {

using colour::Vision;

// Sharma, Wu and Dalal (2005), table 1: L1 a1 b1, L2 a2 b2, CIEDE2000.
constexpr double SHARMA_PAIRS[34][7] = {
    {50.0000, 2.6772, -79.7751, 50.0000, 0.0000, -82.7485, 2.0425},
    {50.0000, 3.1571, -77.2803, 50.0000, 0.0000, -82.7485, 2.8615},
    {50.0000, 2.8361, -74.0200, 50.0000, 0.0000, -82.7485, 3.4412},
    {50.0000, -1.3802, -84.2814, 50.0000, 0.0000, -82.7485, 1.0000},
    {50.0000, -1.1848, -84.8006, 50.0000, 0.0000, -82.7485, 1.0000},
    {50.0000, -0.9009, -85.5211, 50.0000, 0.0000, -82.7485, 1.0000},
    {50.0000, 0.0000, 0.0000, 50.0000, -1.0000, 2.0000, 2.3669},
    {50.0000, -1.0000, 2.0000, 50.0000, 0.0000, 0.0000, 2.3669},
    {50.0000, 2.4900, -0.0010, 50.0000, -2.4900, 0.0009, 7.1792},
    {50.0000, 2.4900, -0.0010, 50.0000, -2.4900, 0.0010, 7.1792},
    {50.0000, 2.4900, -0.0010, 50.0000, -2.4900, 0.0011, 7.2195},
    {50.0000, 2.4900, -0.0010, 50.0000, -2.4900, 0.0012, 7.2195},
    {50.0000, -0.0010, 2.4900, 50.0000, 0.0009, -2.4900, 4.8045},
    {50.0000, -0.0010, 2.4900, 50.0000, 0.0010, -2.4900, 4.8045},
    {50.0000, -0.0010, 2.4900, 50.0000, 0.0011, -2.4900, 4.7461},
    {50.0000, 2.5000, 0.0000, 50.0000, 0.0000, -2.5000, 4.3065},
    {50.0000, 2.5000, 0.0000, 73.0000, 25.0000, -18.0000, 27.1492},
    {50.0000, 2.5000, 0.0000, 61.0000, -5.0000, 29.0000, 22.8977},
    {50.0000, 2.5000, 0.0000, 56.0000, -27.0000, -3.0000, 31.9030},
    {50.0000, 2.5000, 0.0000, 58.0000, 24.0000, 15.0000, 19.4535},
    {50.0000, 2.5000, 0.0000, 50.0000, 3.1736, 0.5854, 1.0000},
    {50.0000, 2.5000, 0.0000, 50.0000, 3.2972, 0.0000, 1.0000},
    {50.0000, 2.5000, 0.0000, 50.0000, 1.8634, 0.5757, 1.0000},
    {50.0000, 2.5000, 0.0000, 50.0000, 3.2592, 0.3350, 1.0000},
    {60.2574, -34.0099, 36.2677, 60.4626, -34.1751, 39.4387, 1.2644},
    {63.0109, -31.0961, -5.8663, 62.8187, -29.7946, -4.0864, 1.2630},
    {61.2901, 3.7196, -5.3901, 61.4292, 2.2480, -4.9620, 1.8731},
    {35.0831, -44.1164, 3.7933, 35.0232, -40.0716, 1.5901, 1.8645},
    {22.7233, 20.0904, -46.6940, 23.0331, 14.9730, -42.5619, 2.0373},
    {36.4612, 47.8580, 18.3852, 36.2715, 50.5065, 21.2231, 1.4146},
    {90.8027, -2.0831, 1.4410, 91.1528, -1.6435, 0.0447, 1.4441},
    {90.9257, -0.5406, -0.9208, 88.6381, -0.8985, -0.7239, 1.5381},
    {6.7747, -0.2908, -2.4247, 5.8714, -0.0985, -2.2286, 0.6377},
    {2.0776, 0.0795, -1.1350, 0.9033, -0.0636, -0.5514, 0.9082},
};

TEST(ColourScience, CiedeTwoThousandMatchesThePublishedTestPairs) {
  for (const auto& p : SHARMA_PAIRS) {
    colour::Lab x{p[0], p[1], p[2]}, y{p[3], p[4], p[5]};
    EXPECT_NEAR(colour::DeltaE2000(x, y), p[6], 0.5e-4) << p[0] << " " << p[1] << " " << p[2];
    EXPECT_NEAR(colour::DeltaE2000(y, x), p[6], 0.5e-4) << "the other way round";
  }
}

TEST(ColourScience, SrgbAndLabMeetTheirKnownAnchors) {
  colour::Lab white = colour::LabOfLinear(colour::LinearOf(0xFFFFFF));
  EXPECT_NEAR(white.L, 100, 1e-9);
  EXPECT_NEAR(white.a, 0, 1e-9);
  EXPECT_NEAR(white.b, 0, 1e-9);
  EXPECT_NEAR(colour::LabOfLinear(colour::LinearOf(0)).L, 0, 1e-9);
  // sRGB 128 is 21.59% of white's light, CIE L* 53.59; pure red is L* 53.24, a* 80.09, b* 67.20.
  EXPECT_NEAR(colour::Linear(128), 0.21586, 1e-5);
  EXPECT_NEAR(colour::LabOfLinear(colour::LinearOf(0x808080)).L, 53.585, 1e-3);
  colour::Lab red = colour::LabOfLinear(colour::LinearOf(0xFF0000));
  EXPECT_NEAR(red.L, 53.24, 0.01);
  EXPECT_NEAR(red.a, 80.09, 0.01);
  EXPECT_NEAR(red.b, 67.20, 0.01);
  // Black and white are black and white to every eye, and 21:1 apart.
  for (Vision v : {Vision::Protanopia, Vision::Deuteranopia, Vision::Tritanopia}) {
    EXPECT_NEAR(colour::Difference(0xFFFFFF, 0, v), 100, 0.01);
    colour::Vec w = colour::Simulated({1, 1, 1}, v);
    for (double c : w) EXPECT_NEAR(c, 1, 1e-3);
  }
  EXPECT_NEAR(colour::ContrastRatio(0xFFFFFF, 0), 21, 1e-3);
}

// A protanope and a deuteranope see pure red and green as olive shades, a
// tritanope sees blue and green as teal and pink: the simulations move them so.
TEST(ColourScience, DichromatsLoseTheAxisTheirVisionLacks) {
  EXPECT_LT(colour::Difference(0xFF0000, 0x00FF00, Vision::Deuteranopia),
            colour::Difference(0xFF0000, 0x00FF00, Vision::Normal) / 3);
  EXPECT_LT(colour::Difference(0x00FF00, 0xFFFF00, Vision::Protanopia), 5);
  EXPECT_GT(colour::Difference(0x00FF00, 0xFFFF00, Vision::Tritanopia), 25);
}

constexpr const char* COLUMNS[] = {"normal", "protanopia", "deuteranopia", "tritanopia",
                                   "greyscale"};
constexpr Vision VISIONS[] = {Vision::Normal, Vision::Protanopia, Vision::Deuteranopia,
                              Vision::Tritanopia};
constexpr double COLOUR_BAR = 20, GREY_BAR = 10, LETTER_BAR = 4.5;

// What the ready screen shows of the keys: the four marks, the craft, the
// field, and each legend disc with its letter, read back from its pixels.
struct Drawn {
  std::array<uint32_t, 4> marks, discs, letters;
  uint32_t craft, field;
};

// The colours inside the disc of key i other than the disc's own: its letter's.
uint32_t LetterOn(int cx, uint32_t disc, bool* oneColour) {
  std::map<uint32_t, int> seen;
  for (int y = 541; y < 581; ++y)
    for (int x = cx - 19; x < cx + 20; ++x) {
      int dx = x - cx, dy = y - 560;
      if (dx * dx + dy * dy > 17 * 17) continue;
      uint32_t p = kit::testing::PixelAt(x, y);
      if (p != disc) ++seen[p];
    }
  *oneColour = seen.size() == 1;
  return seen.empty() ? disc : seen.begin()->first;
}

Drawn ReadyScreen() {
  Drawn d{};
  // Marks 15 px from the craft's centre: slot 0 right, then below, left, above.
  constexpr int MARKS[4][2] = {{415, 300}, {400, 315}, {385, 300}, {400, 285}};
  constexpr int LEGEND_X[4] = {180, 280, 520, 620};
  for (int i = 0; i < 4; ++i) {
    d.marks[i] = kit::testing::PixelAt(MARKS[i][0], MARKS[i][1]);
    d.discs[i] = kit::testing::PixelAt(LEGEND_X[i] - 16, 560);
    bool oneColour = false;
    d.letters[i] = LetterOn(LEGEND_X[i], d.discs[i], &oneColour);
    EXPECT_TRUE(oneColour) << "the letter on disc " << i << " is not of one colour";
  }
  d.craft = kit::testing::PixelAt(400, 300);
  d.field = kit::testing::PixelAt(100, 100);
  return d;
}

struct Table {
  std::array<double, 5> worst;
  double worstLetter;
};

// Every pair of the six colours in all five columns, printed, with the worst of each.
Table Measure(const char* name, const Drawn& d) {
  std::vector<std::pair<std::string, uint32_t>> colours;
  const char* keys[] = {"D", "F", "J", "K"};
  for (int i = 0; i < 4; ++i) colours.push_back({std::string(keys[i]) + " mark", d.marks[i]});
  colours.push_back({"craft", d.craft});
  colours.push_back({"field", d.field});
  Table t{};
  t.worst.fill(1e9);
  std::printf("%s palette: CIEDE2000 of each pair (greyscale: the grey of equal CIE luminance)\n",
              name);
  std::printf("%-30s", "pair");
  for (const char* c : COLUMNS) std::printf(" %12s", c);
  std::printf("\n");
  for (size_t i = 0; i < colours.size(); ++i)
    for (size_t j = i + 1; j < colours.size(); ++j) {
      char pair[64];
      std::snprintf(pair, sizeof pair, "%s %06X, %s %06X", colours[i].first.c_str(),
                    colours[i].second, colours[j].first.c_str(), colours[j].second);
      std::printf("%-30s", pair);
      for (int v = 0; v < 5; ++v) {
        double e = v < 4 ? colour::Difference(colours[i].second, colours[j].second, VISIONS[v])
                         : colour::GreyDifference(colours[i].second, colours[j].second);
        t.worst[v] = std::min(t.worst[v], e);
        std::printf(" %12.1f", e);
      }
      std::printf("\n");
    }
  std::printf("%-30s", "worst pair");
  for (double w : t.worst) std::printf(" %12.1f", w);
  std::printf("\nletters on their discs, WCAG contrast:");
  t.worstLetter = 1e9;
  for (int i = 0; i < 4; ++i) {
    double c = colour::ContrastRatio(d.letters[i], d.discs[i]);
    t.worstLetter = std::min(t.worstLetter, c);
    std::printf(" %s %06X on %06X %.2f;", keys[i], d.letters[i], d.discs[i], c);
  }
  std::printf("\n\n");
  return t;
}

class PaletteTest : public Scenario {
 protected:
  // The ready screen of a fresh game, asked for colourBlind.
  Drawn ReadyScreenOf(int colourBlind) {
    driver::FreshGame(clockStart, colourBlind);
    Frames(2);
    return ReadyScreen();
  }

  // The touch buttons' colours, as the kit hands them to a host.
  static std::array<uint32_t, 4> ButtonColours() {
    std::array<uint32_t, 4> rgb{};
    EXPECT_EQ(kit::detail::PlayKeyCount(), 4);
    for (int i = 0; i < 4; ++i) rgb[i] = kit::detail::PlayKeyAt(i).rgb;
    return rgb;
  }

  static void ExpectOneColourPerKey(const Drawn& d) {
    EXPECT_EQ(d.marks, d.discs) << "a key's mark and its legend disc differ";
    EXPECT_EQ(ButtonColours(), d.discs) << "a touch button is not its key's colour";
    EXPECT_EQ(d.craft, WHITE);
    EXPECT_EQ(d.field, 0u);
  }
};

TEST_F(PaletteTest, TheStandardColoursAreConfusedAndTheColourBlindOnesAreNot) {
  Drawn standard = ReadyScreenOf(0);
  ExpectOneColourPerKey(standard);
  Table before = Measure("standard", standard);
  Drawn safe = ReadyScreenOf(1);
  ExpectOneColourPerKey(safe);
  Table after = Measure("colour-blind", safe);

  // Green and yellow marks to a protanope, and red and blue in greyscale.
  EXPECT_LT(before.worst[1], COLOUR_BAR);
  EXPECT_LT(before.worst[2], COLOUR_BAR);
  EXPECT_LT(before.worst[3], COLOUR_BAR);
  EXPECT_LT(before.worst[4], GREY_BAR);
  for (int v = 0; v < 4; ++v) EXPECT_GE(after.worst[v], COLOUR_BAR) << COLUMNS[v];
  EXPECT_GE(after.worst[4], GREY_BAR) << COLUMNS[4];
  EXPECT_GE(before.worstLetter, LETTER_BAR);
  EXPECT_GE(after.worstLetter, LETTER_BAR);
}

// The standard picture stays exactly the game's: red, green, yellow, blue, black letters.
TEST_F(PaletteTest, TheStandardPaletteIsTheGamesOwn) {
  Drawn d = ReadyScreenOf(0);
  std::array<uint32_t, 4> keys = {RED, GREEN, YELLOW, BLUE};
  EXPECT_EQ(d.discs, keys);
  EXPECT_EQ(d.letters, (std::array<uint32_t, 4>{0, 0, 0, 0}));
}

TEST_F(PaletteTest, RestatedArgumentsSwitchThePaletteAtTheNextFrame) {
  Drawn standard = ReadyScreenOf(0);
  int told = kit::detail::PlayKeyChanges();
  struct Step {
    std::vector<std::string> args;
    bool colourBlind;
  };
  // A restatement the game does not understand changes nothing.
  const Step steps[] = {{{"--colour-blind"}, true},
                        {{"--colour-blind", "--bogus"}, true},
                        {{}, false},
                        {{"--color-blind"}, true},
                        {{"stray"}, true}};
  Drawn safe = ReadyScreenOf(1);
  driver::FreshGame(clockStart, 0);
  Frames(2);
  for (const Step& s : steps) {
    kit::events::OnArguments(s.args);
    Frames(1);
    Drawn d = ReadyScreen();
    const Drawn& want = s.colourBlind ? safe : standard;
    EXPECT_EQ(d.marks, want.marks) << "after " << s.args.size() << " arguments";
    EXPECT_EQ(d.discs, want.discs);
    EXPECT_EQ(d.letters, want.letters);
    EXPECT_EQ(ButtonColours(), want.discs);
  }
  EXPECT_GT(kit::detail::PlayKeyChanges(), told) << "the touch buttons were never told";
  // The buttons keep their keys, ways and order.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(kit::detail::PlayKeyAt(i).code, game.keyCodes[i]);
}

// Even mid-flight, after a swap: the marks keep following their keys.
TEST_F(PaletteTest, ASwitchMidFlightRecoloursTheSwappedMarks) {
  StartFlight('D');
  game.slotKeys = {1, 0, 2, 3};
  kit::events::OnArguments({"--colour-blind"});
  Frames(1);
  EXPECT_EQ(
      kit::testing::PixelAt(static_cast<int>(game.craftX) + 15, static_cast<int>(game.craftY)),
      (uint32_t{13} << 16 | 175 << 8 | 153))
      << "slot 0, fired by F, is not F's bluish green";
}

TEST(Options, ReadAsTheUsageSays) {
  struct Case {
    std::vector<std::string> args;
    bool colourBlind, help, version;
    const char* error;
  };
  const Case cases[] = {
      {{}, false, false, false, ""},
      {{"--colour-blind"}, true, false, false, ""},
      {{"--color-blind"}, true, false, false, ""},
      {{"--help"}, false, true, false, ""},
      {{"--version"}, false, false, true, ""},
      {{"--colour-blind", "--colour-blind"}, true, false, false, ""},
      {{"--colourblind"}, false, false, false, "unknown option '--colourblind'"},
      {{"-h"}, false, false, false, "unknown option '-h'"},
      {{"--help", "level2"}, false, false, false, "unexpected argument 'level2'"},
      {{"-"}, false, false, false, "unexpected argument '-'"},
      {{""}, false, false, false, "unexpected argument ''"},
  };
  for (const Case& c : cases) {
    Options o = ReadOptions(c.args);
    std::string what = c.args.empty() ? "no arguments" : c.args[0];
    EXPECT_EQ(o.colourBlind, c.colourBlind) << what;
    EXPECT_EQ(o.help, c.help) << what;
    EXPECT_EQ(o.version, c.version) << what;
    EXPECT_EQ(o.error, c.error) << what;
  }
}

}  // namespace
