// The game kit: window, frames, keyboard, clock, timer, drawing, text and
// numbers, as plain procedures. This is the only header the game includes; no
// SDL type or header appears here, so the game builds without SDL's include
// path and runs unchanged on the headless test host.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

// Key codes in the kit's numbering (the Windows virtual-key codes): letters
// are their capital's ASCII code, digits their ASCII code.
constexpr int KEY_BACKSPACE = 8;
constexpr int KEY_TAB = 9;
constexpr int KEY_ENTER = 13;
constexpr int KEY_ESCAPE = 27;
constexpr int KEY_SPACE = 32;
constexpr int KEY_LEFT = 37;
constexpr int KEY_UP = 38;
constexpr int KEY_RIGHT = 39;
constexpr int KEY_DOWN = 40;
constexpr int KEY_F1 = 112;  // F2 to F11 follow in order
constexpr int KEY_F12 = 123;
constexpr int KEY_COUNT = 256;

constexpr int CANVAS_WIDTH = 800;
constexpr int CANVAS_HEIGHT = 600;

// --- Window and frames ---
void SetAppTitle(const std::u16string& title);
// Opens the window and switches on the keyboard. Only 800x600 windowed is
// supported; if no window can be made the program reports why on stderr and
// exits with status 1.
void Graphics(int width, int height, int depth = 0, int hz = 60, int flags = 0);
void Cls();
// Presents the canvas; sync is ignored: a present never waits for the display.
// A frame the timer's wait has shown already is not presented again.
void Flip(int sync);
// Closes the window and ends the process with status 0.
[[noreturn]] void End();

// --- Keyboard and close requests (each query first processes pending events) ---
int KeyDown(int code);
int KeyHit(int code);
void FlushKeys();
int AppTerminate();

// --- The keys the game plays with ---
// The ways a pad (its d-pad, face buttons and left stick) is pushed.
constexpr int PAD_LEFT = 0, PAD_UP = 1, PAD_RIGHT = 2, PAD_DOWN = 3;
// Makes code a key the game plays with: a pad pushed way holds it, a touch
// screen shows a button labelled label in colour (r, g, b) that holds it, and
// the system's own use of the key is taken (ClaimKey). Call before Graphics;
// a key named again later keeps its place and way and takes the new label and
// colour, which its touch button shows at once. A key held by several hands
// at once is down until the last lets go.
void PlayKey(int code, int way, const std::u16string& label, int r, int g, int b);
// Takes code from the system: a browser no longer scrolls or searches on it.
void ClaimKey(int code);

// --- The program's arguments, restated while it runs ---
// True once for each time the host was given new arguments for the program
// since the last call (a web page's controls restate them; desktop hosts
// never do), and then args holds them, without the program's name. The
// program reads its first arguments from main's as usual.
bool ArgumentsChanged(std::vector<std::string>* args);

// --- Time ---
// Milliseconds of a monotonic clock, wrapping as a signed 32-bit value; only
// differences (taken with ClockDiff) mean anything.
int32_t Millisecs();
// a - b for two clock values, correct across the 32-bit wrap.
inline int32_t ClockDiff(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
// Clock value t + ms, wrapping.
inline int32_t ClockAdd(int32_t t, int32_t ms) {
  return static_cast<int32_t>(static_cast<uint32_t>(t) + static_cast<uint32_t>(ms));
}

struct TTimer;
// A periodic tick source; ticks are derived from the clock, so none is lost
// however long the caller stalls. The timer lives until the program ends.
TTimer* CreateTimer(double ticksPerSecond);
// Presents the frame drawn so far, as Flip does, so a program that waits and
// then presents shows each frame as soon as it is drawn; then blocks at least
// once, processing events, until at least one tick has passed since the
// previous wait; returns the ticks since then (at least 1).
int Wait(TTimer* timer);

// --- Drawing on the 800x600 canvas ---
// Channels are clamped to 0..255.
void SetColor(int r, int g, int b);
void SetScale(double sx, double sy);
// Fills the ellipse inscribed in the box (x, y, w, h) as a polygon; a pixel is
// filled when its centre lies inside.
void DrawOval(double x, double y, double w, double h);
// Draws text in the built-in 8x16 font with the first cell's top-left at (x, y).
void DrawText(std::u16string_view text, double x, double y);
// Sum of the glyph advances (8 per character with a glyph), unscaled.
int TextWidth(std::u16string_view text);

// --- Numbers ---
double SinDeg(double degrees);
double CosDeg(double degrees);
void SeedRnd(int32_t seed);
// Uniform integer from lo to hi, both inclusive (lo <= hi).
int Rand(int lo, int hi);
// Uniform double from the smaller bound (inclusive) to the larger (exclusive).
double Rnd(double a, double b);

// --- Strings ---
std::u16string IntToText(int value);
// The last n characters of s, or s itself when it is shorter.
std::u16string Right(const std::u16string& s, int n);

}  // namespace kit
