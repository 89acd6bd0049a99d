// What a player may choose before a flight, from the program's arguments: the
// palette of the keys' colours. The default is the game's own red, green,
// yellow and blue; the colour-blind palette keeps the same four hues but
// chooses their shades so that every pair of key colours, the white craft and
// the black field stays far apart to protanopes, deuteranopes and tritanopes
// and in greyscale, and the key letters take black or white as their disc
// needs for a legible contrast.
#include <cstdio>
#include <string_view>

#include "game.h"

#ifndef SKARVEL_VERSION
#define SKARVEL_VERSION "unknown"
#endif

namespace {

constexpr Rgb BLACK = {0, 0, 0}, WHITE = {255, 255, 255};

struct Palette {
  std::array<Rgb, NUM_KEYS> keys;
  std::array<Rgb, NUM_KEYS> letters;
};

constexpr Palette STANDARD = {{Rgb{255, 0, 0}, Rgb{0, 255, 0}, Rgb{255, 255, 0}, Rgb{0, 128, 255}},
                              {BLACK, BLACK, BLACK, BLACK}};
// Vermilion, bluish green, gold and a deep blue, the last with a white letter.
constexpr Palette COLOUR_BLIND = {
    {Rgb{232, 32, 20}, Rgb{13, 175, 153}, Rgb{231, 204, 0}, Rgb{0, 77, 204}},
    {BLACK, BLACK, BLACK, WHITE}};

constexpr const char* USAGE =
    "Usage: skarvel [--colour-blind]\n"
    "Keep the white craft inside the window with the thrusters of D, F, J and K.\n"
    "\n"
    "  --colour-blind, --color-blind\n"
    "                 key colours that stay apart for colour-blind players\n"
    "  --help         show this help and exit\n"
    "  --version      show the version and exit\n";

}  // namespace

Options ReadOptions(const std::vector<std::string>& args) {
  Options options;
  for (const std::string& arg : args) {
    if (arg == "--colour-blind" || arg == "--color-blind")
      options.colourBlind = true;
    else if (arg == "--help")
      options.help = true;
    else if (arg == "--version")
      options.version = true;
    else if (arg.size() > 1 && arg[0] == '-')
      return Options{.error = "unknown option '" + arg + "'"};
    else
      return Options{.error = "unexpected argument '" + arg + "'"};
  }
  return options;
}

int AnswerOptions(const Options& options) {
  if (!options.error.empty()) {
    std::fprintf(stderr, "skarvel: %s\n%s", options.error.c_str(), USAGE);
    return 2;
  }
  if (options.help)
    std::fputs(USAGE, stdout);
  else if (options.version)
    std::puts("skarvel " SKARVEL_VERSION);
  else
    return -1;
  return std::fflush(stdout) == 0 ? 0 : 1;
}

void UsePalette(int colourBlind) {
  const Palette& p = colourBlind ? COLOUR_BLIND : STANDARD;
  game.colourBlind = colourBlind;
  game.keyColours = p.keys;
  game.letterColours = p.letters;
}

void FollowArguments() {
  std::vector<std::string> args;
  if (!kit::ArgumentsChanged(&args)) return;
  Options options = ReadOptions(args);
  // A page that restates the arguments wrongly changes nothing.
  if (!options.error.empty() || options.colourBlind == (game.colourBlind != 0)) return;
  UsePalette(options.colourBlind);
  BindPlayKeys();
}
