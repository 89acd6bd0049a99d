// The least an idle 50 Hz window can cost: a plain Xlib window of 800x600,
// painted black when exposed, that sleeps once a tick in one epoll_wait on
// the X connection, to the next 20 ms boundary, and reads what came. An idle
// game wakes as often and keeps a window as large, so this is its floor.
// Escape or the window manager's close ends it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <sys/epoll.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

namespace {

constexpr int WIDTH = 800, HEIGHT = 600;
constexpr int64_t PERIOD_NS = 20'000'000;

int64_t NowNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

// False once Escape or a close request arrived.
bool Handle(Display* display, const XEvent& e, Atom close) {
  if (e.type == KeyPress) {
    XKeyEvent key = e.xkey;
    return XLookupKeysym(&key, 0) != XK_Escape;
  }
  if (e.type == ClientMessage) return static_cast<Atom>(e.xclient.data.l[0]) != close;
  if (e.type == Expose && e.xexpose.count == 0) {
    XClearWindow(display, e.xexpose.window);
    XFlush(display);
  }
  return true;
}

}  // namespace

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "x11_idle: cannot open the display\n");
    return 1;
  }
  const int screen = DefaultScreen(display);
  const Window window =
      XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, WIDTH, HEIGHT, 0,
                          BlackPixel(display, screen), BlackPixel(display, screen));
  XStoreName(display, window, "x11_idle");
  Atom close = XInternAtom(display, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(display, window, &close, 1);
  // Found by its process, as the benches find every window.
  const long pid = getpid();
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
  XSelectInput(display, window, KeyPressMask | ExposureMask | StructureNotifyMask);
  XMapWindow(display, window);
  XFlush(display);

  const int watch = epoll_create1(EPOLL_CLOEXEC);
  epoll_event want{};
  want.events = EPOLLIN;
  if (watch < 0 || epoll_ctl(watch, EPOLL_CTL_ADD, ConnectionNumber(display), &want) != 0) {
    std::fprintf(stderr, "x11_idle: cannot watch the X connection\n");
    return 1;
  }
  int64_t due = NowNs() + PERIOD_NS;
  bool running = true;
  while (running) {
    const int64_t now = NowNs();
    if (now >= due) due += (now - due) / PERIOD_NS * PERIOD_NS + PERIOD_NS;
    // Whole milliseconds, rounded up, as the game's own wait.
    const int timeoutMs = static_cast<int>((due - now + 999'999) / 1'000'000);
    epoll_event ready;
    if (epoll_wait(watch, &ready, 1, timeoutMs) == 0) continue;
    while (running && XPending(display) > 0) {
      XEvent e;
      XNextEvent(display, &e);
      running = Handle(display, e, close);
    }
  }
  XDestroyWindow(display, window);
  XCloseDisplay(display);
  return 0;
}
