// Key to picture, as a player feels it: presses a key through XTEST at a
// random moment of the 20 ms tick (for N presses, one in each Nth of it, in
// random order, reckoned from the frames the window shows), waits for the
// window's pixels to change (XDamage says something was drawn; the pixels
// read back say whether it was the answer), releases the key, and prints the
// time from press to answer in milliseconds, one line a press.
//   key_latency WID PRESSES ANSWER [--in X0 Y0 X1 Y1] [--within D] [--key KEY]
//               [--hold MS] [--seed N] [--part I OF] [--ready X0 Y0 X1 Y1 RRGGBB [--start KEY]]
// ANSWER (RRGGBB) is the colour whose first pixels, in the box or anywhere
// in the window, are the answer, or any colour within D of it in every
// channel: none may be there when a press is made. The key (f unless told)
// is held until the answer, and at least MS after the press. With --ready,
// a press is made only while that box holds pixels of that colour (the
// game's prompt), awaited for ten seconds, with START tapped now and then if
// given. A press with no answer within a second is noted on stderr and not
// counted. With --part, the tick is cut into PRESSES * OF parts and the
// presses go in every OF-th of them from part I (see Phases).
// Resolution: the X server's damage report is read within microseconds of
// the drawing; the clock is CLOCK_MONOTONIC.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

Display* display = nullptr;
Window window = 0;
Damage damage = 0;
int damageEvent = 0;

constexpr double TICK_MS = 20;

struct Box {
  int x0, y0, x1, y1;
};

int OnXError(Display*, XErrorEvent* e) {
  std::fprintf(stderr, "key_latency: X error %d on request %d\n", e->error_code, e->request_code);
  std::exit(2);
}

double NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

void SleepMs(double ms) {
  timespec t{static_cast<time_t>(ms / 1000), static_cast<long>(std::fmod(ms, 1000.0) * 1e6)};
  nanosleep(&t, nullptr);
}

// Sleeps until the moment, the last millisecond spun: a wake-up that comes
// late moves the press off its phase.
void SleepUntil(double at) {
  if (at - NowMs() > 1) SleepMs(at - NowMs() - 1);
  while (NowMs() < at) {
  }
}

// A moment on the window's tick, from the frames it showed: the latest,
// moved by the median of where the last few fall on the tick around it. One
// frame shown late (a loaded machine, or a program that wakes in whole
// milliseconds) would throw the next press off its phase.
double OnTick(const std::vector<double>& shown) {
  if (shown.empty()) return NowMs();
  const double latest = shown.back();
  std::vector<double> off;
  for (size_t i = shown.size() > 9 ? shown.size() - 9 : 0; i < shown.size(); ++i) {
    double d = std::fmod(std::fmod(shown[i] - latest, TICK_MS) + TICK_MS, TICK_MS);
    off.push_back(d >= TICK_MS / 2 ? d - TICK_MS : d);
  }
  std::nth_element(off.begin(), off.begin() + off.size() / 2, off.end());
  return latest + off[off.size() / 2];
}

int Shift(unsigned long mask) {
  int s = 0;
  while (mask && !(mask & 1)) mask >>= 1, ++s;
  return s;
}

// 0xRRGGBB of a pixel, at any depth of 8 bits a channel or more.
uint32_t Rgb(XImage* image, int x, int y) {
  unsigned long p = XGetPixel(image, x, y);
  auto channel = [&](unsigned long mask) {
    unsigned long v = (p & mask) >> Shift(mask);
    unsigned long max = mask >> Shift(mask);
    return static_cast<uint32_t>(max ? v * 255 / max : 0);
  };
  return channel(image->red_mask) << 16 | channel(image->green_mask) << 8 |
         channel(image->blue_mask);
}

int within = 0;  // of the colour asked for, in every channel

bool Near(uint32_t a, uint32_t b) {
  for (int shift = 0; shift < 24; shift += 8) {
    int d = static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF);
    if (d > within || d < -within) return false;
  }
  return true;
}

// Pixels of colour rgb, or near it, in the box.
int Count(const Box& b, uint32_t rgb) {
  XImage* image =
      XGetImage(display, window, b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0, AllPlanes, ZPixmap);
  if (!image) return 0;
  int n = 0;
  for (int y = 0; y < b.y1 - b.y0; ++y)
    for (int x = 0; x < b.x1 - b.x0; ++x) n += Near(Rgb(image, x, y), rgb);
  XDestroyImage(image);
  return n;
}

Box WholeWindow() {
  XWindowAttributes a;
  XGetWindowAttributes(display, window, &a);
  return {0, 0, a.width, a.height};
}

// Forgets what was drawn so far: the next damage report is news.
void ForgetDamage() {
  XDamageSubtract(display, damage, None, None);
  XSync(display, False);
  while (XPending(display)) {
    XEvent e;
    XNextEvent(display, &e);
  }
}

// Blocks until the window is drawn in or until deadline; the time the
// report came (when the socket woke this program), or -1 at the deadline.
double AwaitDamage(double deadline) {
  double at = NowMs();
  for (;;) {
    while (XPending(display)) {
      XEvent e;
      XNextEvent(display, &e);
      if (e.type != damageEvent + XDamageNotify) continue;
      XDamageSubtract(display, damage, None, None);
      XFlush(display);
      return at;
    }
    double left = deadline - NowMs();
    if (left <= 0) return -1;
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    poll(&fd, 1, static_cast<int>(left) + 1);
    at = NowMs();
  }
}

// Waits until the window holds no pixel of colour rgb (true), or a second passed.
bool AwaitNone(const Box& all, uint32_t rgb) {
  const double deadline = NowMs() + 1000;
  for (;;) {
    ForgetDamage();
    if (Count(all, rgb) == 0) return true;
    if (AwaitDamage(deadline) < 0) return false;
  }
}

void Key(KeyCode key, bool down) {
  XTestFakeKeyEvent(display, key, down ? True : False, CurrentTime);
  XFlush(display);
}

KeyCode CodeOf(const char* name) {
  KeySym sym = XStringToKeysym(name);
  KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
  if (!code) {
    std::fprintf(stderr, "key_latency: no key %s\n", name);
    std::exit(2);
  }
  return code;
}

struct Ready {
  bool asked = false;
  Box box{};
  uint32_t rgb = 0;
  KeyCode start = 0;
};

bool IsReady(const Ready& r) {
  return !r.asked || Count(r.box, r.rgb) > 0;
}

// Waits for the box to show its colour, tapping START if there is one; false
// after ten seconds.
bool MakeReady(const Ready& r) {
  const double deadline = NowMs() + 10000;
  while (!IsReady(r)) {
    if (NowMs() > deadline) return false;
    if (r.start) {
      Key(r.start, true);
      SleepMs(5);
      Key(r.start, false);
    }
    const double until = NowMs() + 200;
    while (!IsReady(r) && NowMs() < until) SleepMs(10);
  }
  return true;
}

// A phase of the tick in each of n equal parts of it, in random order: the
// presses of a round sample the whole tick evenly, so that their median
// hardly moves from one round to the next. With the tick cut into n * of
// parts, the run takes every of-th of them from part first: runs first = 0
// to of - 1 together press once in each.
std::vector<double> Phases(int n, int of, int first, std::mt19937& random) {
  std::uniform_real_distribution<double> within(0, 1);
  std::vector<double> phases(n);
  for (int i = 0; i < n; ++i) phases[i] = TICK_MS * (first + i * of + within(random)) / (n * of);
  std::shuffle(phases.begin(), phases.end(), random);
  return phases;
}

int Usage() {
  std::fprintf(
      stderr,
      "usage: key_latency WID PRESSES RRGGBB [--in X0 Y0 X1 Y1] [--within D] [--key KEY]\n"
      "                   [--hold MS] [--seed N] [--part I OF] [--ready X0 Y0 X1 Y1 RRGGBB\n"
      "                   [--start KEY]]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return Usage();
  window = static_cast<Window>(std::strtoul(argv[1], nullptr, 0));
  const int presses = std::atoi(argv[2]);
  const uint32_t answer = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 16));
  const char* keyName = "f";
  double holdMs = 0;
  unsigned seed = std::random_device{}();
  Ready ready;
  const char* startName = nullptr;
  Box where{};
  bool somewhere = false;
  int part = 0, parts = 1;
  for (int i = 4; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--key" && i + 1 < argc) {
      keyName = argv[++i];
    } else if (a == "--in" && i + 4 < argc) {
      somewhere = true;
      where = {std::atoi(argv[i + 1]), std::atoi(argv[i + 2]), std::atoi(argv[i + 3]),
               std::atoi(argv[i + 4])};
      i += 4;
    } else if (a == "--within" && i + 1 < argc) {
      within = std::atoi(argv[++i]);
    } else if (a == "--hold" && i + 1 < argc) {
      holdMs = std::atof(argv[++i]);
    } else if (a == "--part" && i + 2 < argc) {
      part = std::atoi(argv[i + 1]);
      parts = std::atoi(argv[i + 2]);
      i += 2;
    } else if (a == "--seed" && i + 1 < argc) {
      seed = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 0));
    } else if (a == "--ready" && i + 5 < argc) {
      ready.asked = true;
      ready.box = {std::atoi(argv[i + 1]), std::atoi(argv[i + 2]), std::atoi(argv[i + 3]),
                   std::atoi(argv[i + 4])};
      ready.rgb = static_cast<uint32_t>(std::strtoul(argv[i + 5], nullptr, 16));
      i += 5;
    } else if (a == "--start" && i + 1 < argc) {
      startName = argv[++i];
    } else {
      return Usage();
    }
  }
  if (!window || presses < 1 || parts < 1 || part < 0 || part >= parts) return Usage();
  display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "key_latency: cannot open the display\n");
    return 2;
  }
  XSetErrorHandler(OnXError);
  int error = 0, major = 0, minor = 0;
  if (!XDamageQueryExtension(display, &damageEvent, &error) ||
      !XTestQueryExtension(display, &error, &error, &major, &minor)) {
    std::fprintf(stderr, "key_latency: the X server lacks DAMAGE or XTEST\n");
    return 2;
  }
  const KeyCode key = CodeOf(keyName);
  if (startName) ready.start = CodeOf(startName);
  damage = XDamageCreate(display, window, XDamageReportNonEmpty);
  std::mt19937 random(seed);
  const std::vector<double> phases = Phases(presses, parts, part, random);
  std::vector<double> shown;  // when the window showed frames
  const Box all = somewhere ? where : WholeWindow();
  int done = 0, lost = 0;
  while (done < presses) {
    if (lost > presses) {
      std::fprintf(stderr, "key_latency: %d presses without an answer\n", lost);
      return 1;
    }
    if (!MakeReady(ready) || !AwaitNone(all, answer)) {
      std::fprintf(stderr, "key_latency: the window never got ready for a press\n");
      return 1;
    }
    // Frames come on the tick: the press goes at its phase after one. A
    // window idle at its prompt shows none, and its last answers, on the
    // same tick, stand in.
    ForgetDamage();
    const double seen = AwaitDamage(NowMs() + TICK_MS + 5);
    if (seen >= 0) shown.push_back(seen);
    // Looked at before the wait, not after: reading the whole window back
    // takes milliseconds, more under load, and would move the press off
    // its phase by as much.
    if (!IsReady(ready) || Count(all, answer) > 0) continue;
    double at = OnTick(shown) + phases[done];
    while (at < NowMs() + 10) at += TICK_MS;
    SleepUntil(at);
    ForgetDamage();
    const double pressed = NowMs();
    Key(key, true);
    double answered = -1;
    for (;;) {
      double at = AwaitDamage(pressed + 1000);
      if (at < 0) break;
      if (Count(all, answer) > 0) {
        answered = at;
        shown.push_back(answered);
        break;
      }
    }
    // The frames of the hold show the tick afresh: a game idle at its
    // prompt would show none before the next press but its answer.
    while (NowMs() < pressed + holdMs) {
      const double frame = AwaitDamage(pressed + holdMs);
      if (frame >= 0) shown.push_back(frame);
    }
    Key(key, false);
    if (answered < 0) {
      ++lost;
      std::fprintf(stderr, "key_latency: no answer within a second; pressed again\n");
      continue;
    }
    std::printf("%.3f\n", answered - pressed);
    std::fflush(stdout);
    ++done;
  }
  XDamageDestroy(display, damage);
  XCloseDisplay(display);
  return 0;
}
