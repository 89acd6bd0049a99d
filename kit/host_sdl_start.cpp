// Starting SDL where the desktop may be hostile: closed or broken standard
// files, an X server that refuses or freezes, no display at all, a libwayland
// that would complain. Each failure ends as one line naming what failed.
#include "host_sdl_start.h"

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host.h"
#include "internal.h"
// POSIX, for the standard files.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kit::detail {
namespace {

std::string OneLine(std::string s) {
  for (char& c : s)
    if (c == '\n' || c == '\r') c = ' ';
  return s;
}

// True when SDL_VIDEODRIVER (a comma-separated list) names driver.
bool DriverAsked(const char* driver) {
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  if (!asked) return false;
  std::string list = std::string(",") + asked + ",";
  for (char& c : list) c = static_cast<char>(SDL_tolower(c));
  return list.find(std::string(",") + driver + ",") != std::string::npos;
}

// refusal: what the X server answered when it would not take the game.
std::string WhyNoDisplay(const std::string& refusal) {
  const char* x11 = SDL_getenv("DISPLAY");
  const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
  if (x11 && *x11 && !refusal.empty())
    return std::string("the X server at DISPLAY=") + x11 + " refused the connection: " + refusal;
  if (x11 && *x11) return std::string("no display: cannot reach DISPLAY=") + x11;
  if (wayland && *wayland)
    return std::string("no display: cannot reach WAYLAND_DISPLAY=") + wayland;
  return "no display: neither DISPLAY nor WAYLAND_DISPLAY is set";
}

// SDL's fallback to an invisible window when there is no display, unless asked for.
bool InvisibleFallback(const char* driver) {
  for (const char* invisible : {"offscreen", "dummy", "evdev"})
    if (std::strcmp(driver, invisible) == 0 && !DriverAsked(invisible)) return true;
  return false;
}

// Without an absolute XDG_RUNTIME_DIR, libwayland cannot look for a socket
// and says so on stderr. Skipping SDL's Wayland probe then loses nothing and
// keeps a failure to one line.
void SkipHopelessWayland() {
  const char* runtime = SDL_getenv("XDG_RUNTIME_DIR");
  const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
  if (SDL_getenv("SDL_VIDEODRIVER") || (runtime && runtime[0] == '/') ||
      (wayland && wayland[0] == '/'))
    return;
  std::string others;
  for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
    const char* driver = SDL_GetVideoDriver(i);
    if (std::strcmp(driver, "wayland") == 0) continue;
    if (!others.empty()) others += ',';
    others += driver;
  }
  SDL_SetHint(SDL_HINT_VIDEODRIVER, others.c_str());
}

// A session bus the environment names, or the user's own at its usual place.
bool SessionBusKnown() {
  if (SDL_getenv("DBUS_SESSION_BUS_ADDRESS")) return true;
  const char* runtime = SDL_getenv("XDG_RUNTIME_DIR");
  struct stat s {};
  return runtime && runtime[0] == '/' && stat((std::string(runtime) + "/bus").c_str(), &s) == 0 &&
         S_ISSOCK(s.st_mode);
}

// dbus-launch where libdbus looks for it: its own directory, then PATH.
bool DbusLaunchInstalled() {
  std::string dirs = "/usr/bin";
  if (const char* path = SDL_getenv("PATH")) dirs = dirs + ":" + path;
  size_t from = 0;
  for (size_t end; from <= dirs.size(); from = end + 1) {
    end = std::min(dirs.find(':', from), dirs.size());
    std::string dir = end > from ? dirs.substr(from, end - from) : ".";
    if (access((dir + "/dbus-launch").c_str(), X_OK) == 0) return true;
  }
  return false;
}

// SDL asks the session bus to hold off the desktop's screen saver. With none
// known, libdbus forks to run dbus-launch from every directory of PATH, and
// waits for it: a millisecond of the window's opening, for nothing when it
// is not installed. Then SDL is told at once that there is no bus, and
// holds the screen saver off through X11 alone, as it would have.
void SkipHopelessBus() {
  if (!SessionBusKnown() && !DbusLaunchInstalled())
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
}

// Launchers and service managers may start the game with 0, 1 or 2 closed;
// the X connection would then become fd 2 and take the notes. Done before
// main, so nothing opened later can land there.
bool OpenStandardFds() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    int got = open("/dev/null", O_RDWR);  // the lowest free fd: this one
    if (got > 2) close(got);
  }
  // A stderr whose reader has gone must not end the game.
  std::signal(SIGPIPE, SIG_IGN);
  return true;
}

[[maybe_unused]] const bool standardFdsOpen = OpenStandardFds();

// A memory file standing in for fd 2 while SDL connects: libxcb writes an X
// server's refusal ("Authorization required...", "Maximum number of clients
// reached") straight there.
struct Catch {
  int saved = -1, file = -1;
};

Catch CatchStderr() {
  Catch c;
  c.file = memfd_create("skarvel-stderr", MFD_CLOEXEC);
  if (c.file >= 0) c.saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (c.saved < 0 || dup2(c.file, STDERR_FILENO) < 0) {
    if (c.saved >= 0) close(c.saved);
    if (c.file >= 0) close(c.file);
    return {};
  }
  return c;
}

// fd 2 back as it was; the lines written meanwhile.
std::vector<std::string> ReleaseStderr(Catch c) {
  std::vector<std::string> lines;
  if (c.file < 0) return lines;
  dup2(c.saved, STDERR_FILENO);
  close(c.saved);
  char text[2048];
  ssize_t n = pread(c.file, text, sizeof text, 0);
  close(c.file);
  std::string line;
  for (ssize_t i = 0; i <= n; ++i) {
    if (i < n && text[i] != '\n' && text[i] != '\r') {
      line += text[i];
    } else if (!line.empty()) {
      lines.push_back(line);
      line.clear();
    }
  }
  return lines;
}

}  // namespace

bool Fail(const char* what, std::string* error) {
  if (error) *error = OneLine(std::string(what) + ": " + SDL_GetError());
  host::CloseWindow();
  return false;
}

// A game nobody can see is worse than an error.
bool RefuseInvisibleDriver(const std::string& refusal, std::string* error) {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver) return Fail("no video driver", error);
  if (!InvisibleFallback(driver)) return true;
  if (error) *error = OneLine(WhyNoDisplay(refusal));
  host::CloseWindow();
  return false;
}

void SetHints() {
  // Ctrl+C and SIGTERM end the game at once in every phase: SDL's handlers
  // only queue a quit, which nobody reads while the X server is connecting,
  // or frozen.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // A windowed game has no reason to switch the desktop's compositing off.
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  // The window's own surface, not one SDL would back with an OpenGL texture:
  // without a GPU, as under Xvfb, Mesa's software OpenGL costs many times
  // more. Normal priority: SDL_FRAMEBUFFER_ACCELERATION in the environment
  // still chooses otherwise.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // Pads are heard without the focus too, or SDL would hold back a press
  // made meanwhile and report it once the focus is back, as a fresh one;
  // the kit keeps such presses unheard.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  SkipHopelessWayland();
  SkipHopelessBus();
  // Xlib's input method reads the locale's whole table of compose sequences
  // when SDL opens it, twice: two thirds of SDL's start-up, for text input
  // the game never takes. Without the table no dead key swallows a press.
  setenv("XCOMPOSEFILE", "/dev/null", 0);
}

// SDL_Init of the video; refusal is set to the X server's reason when it
// turned the game away. With every RANDR output switched off SDL finds no
// display, though the screen itself works: then it is asked again without
// RANDR, to open on the screen's own size.
bool StartSdl(std::string* refusal, std::string* error) {
  Catch c = CatchStderr();
  bool started = SDL_Init(SDL_INIT_VIDEO) == 0;
  std::string why = started ? "" : SDL_GetError();
  if (!started && !SDL_GetHint(SDL_HINT_VIDEO_X11_XRANDR)) {
    SDL_SetHint(SDL_HINT_VIDEO_X11_XRANDR, "0");
    started = SDL_Init(SDL_INIT_VIDEO) == 0;
  }
  std::vector<std::string> caught = ReleaseStderr(c);
  bool reached = started && !InvisibleFallback(SDL_GetCurrentVideoDriver());
  if (!reached && !caught.empty()) {
    *refusal = caught.front();
  } else {
    for (const std::string& line : caught) Note(line);
  }
  if (started) return true;
  if (error)
    *error = OneLine(refusal->empty() ? "SDL_Init failed: " + why : WhyNoDisplay(*refusal));
  host::CloseWindow();
  return false;
}

}  // namespace kit::detail
