// Skarvel: keep the white craft inside the window with four thrusters while
// a rule changes every five seconds. The whole game lives in one record,
// `game`, which every unit reads and writes directly; the frame loop calls
// the state handler, the flame pass and the drawing once per 50 Hz tick.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <vector>

#include "kit.h"

enum GameState : int { STATE_RESET = 0, STATE_READY = 1, STATE_PLAYING = 2, STATE_OVER = 3 };

// One flame particle: thrown from a firing thruster, it moves once per frame
// and fades from orange to black over FLAME_LIFE + 1 frames.
struct TFlame {
  double x = 0, y = 0;    // centre, pixels
  double vx = 0, vy = 0;  // pixels per frame
  int life = 0;           // frames left

  // Sets the flame up and appends it to the flame list, which owns it from
  // then on; returns the listed flame.
  TFlame& Init(double x, double y, double vx, double vy);
  // Moves, draws and ages the flame; false once it has had its last frame.
  bool Draw();
  // Draws every live flame, oldest first, and drops the burnt-out ones.
  static void DrawAll();
};

struct Rgb {
  int r, g, b;
};

constexpr int NUM_KEYS = 4;  // and thruster slots
constexpr int TICKS_PER_SECOND = 50;
constexpr int TICK_MS = 1000 / TICKS_PER_SECOND;
constexpr int RULE_PERIOD_MS = 5000;
constexpr int MESSAGE_MS = 2000;
constexpr int COUNTDOWN_MS = 2000;
constexpr int FLAME_LIFE = 128;  // frames after the first
// Single-precision roundings held in doubles on purpose: plain 0.02 would change every flight.
constexpr double GRAVITY_NORMAL = 0.02f;  // pixels per tick squared
constexpr double THRUST = 0.1f;           // pixels per tick squared per thruster
constexpr int FIELD_WIDTH = 800, FIELD_HEIGHT = 600;
// Centre to rim, where marks sit and flames start; the disc's box is one pixel more than twice it.
constexpr int CRAFT_RADIUS = 15;

struct Game {
  int gameState = STATE_RESET;
  double craftX = 0, craftY = 0;    // centre, pixels
  double craftVX = 0, craftVY = 0;  // pixels per tick
  double pushX = 0, pushY = 0;      // acceleration summed during the last tick
  double craftAngle = 0;            // direction of thruster slot 0, degrees
  double spin = 0;                  // degrees per tick
  double gravity = 0;               // pixels per tick squared, down
  std::array<int, 4> slotKeys{};    // key index firing each thruster slot
  int32_t bestTime = 0;             // longest flight of the run, ms
  int32_t startTime = 0;            // clock when the flight started
  int32_t elapsed = 0;              // ms of flight, refreshed once per playing frame
  int32_t nextChange = 0;           // clock when the next rule change is due
  std::u16string message;           // the last rule change
  int32_t messageUntil = 0;         // last clock value showing the message
  int changeDone = 0;
  int pendingTicks = 0;  // ticks reported by the last timer wait
  int ticksLeft = 0;     // ticks of this frame still to run after the current one
  kit::TTimer* tickTimer = nullptr;
  std::list<TFlame> flameList;
  std::array<int, 4> keyCodes{};
  std::array<std::u16string, 4> keyLabels;
  std::array<Rgb, 4> keyColours{};
  std::array<Rgb, 4> letterColours{};  // of each key's letter on its legend disc
  int colourBlind = 0;                 // the palette chosen for colour-blind players
};

extern Game game;

// What the program's arguments ask for; error names the first one not understood.
struct Options {
  bool colourBlind = false;
  bool help = false;
  bool version = false;
  std::string error;
};
Options ReadOptions(const std::vector<std::string>& args);
// Says what help, version or error asks for; the program's exit status then,
// or -1 when the game is to be played.
int AnswerOptions(const Options& options);
// The key colours and their letters' colours: the standard palette, or the one for colour-blind
// players.
void UsePalette(int colourBlind);
// Switches the palette when the host restates the program's arguments (a page's control).
void FollowArguments();

// Start-up: everything up to and including opening the window.
void StartUp(int colourBlind = 0);
// Pads and touch buttons play the four keys, the buttons in the keys' colours.
void BindPlayKeys();
// False once Escape is held or the window was asked to close.
bool KeepRunning();
void RunFrame();

void ResetFlight();
void UpdateReady();
void UpdatePlaying();
void UpdateOver();

void StepCraft();
void EmitFlame(double angle);

void CheckRuleChange();
void ChangeRules();
void Announce(const std::u16string& text);

void DrawCraft();
void DrawHud();
void DrawRuleText();
void DrawCentred(std::u16string_view text, int cx, int cy);
std::u16string FormatTime(int32_t ms, int longForm);
