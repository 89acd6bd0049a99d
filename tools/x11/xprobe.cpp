// Looks at and pokes real windows for the window tests and benchmarks, through Xlib only.
//   xprobe find TITLE               id of the viewable window titled exactly TITLE
//   xprobe title WID                its title
//   xprobe size WID                 its client size, "W H"
//   xprobe pixel WID X Y            colour of one pixel, "RRGGBB"
//   xprobe count WID X0 Y0 X1 Y1 RRGGBB
//                                   pixels of that colour in [X0,X1) x [Y0,Y1)
//   xprobe close WID [TIMES]        asks it to close as a window manager would,
//                                   TIMES requests in one burst (default 1)
//   xprobe flame WID X0 Y0 X1 Y1 [MINRED]
//                                   flame-coloured pixels in [X0,X1) x [Y0,Y1)
//   xprobe around WID [MINRED]      flame-coloured pixels around the white craft,
//                                   "BELOW ABOVE LEFT RIGHT"; 1 when no white
//                                   (MINRED out of 255 at any depth)
//   xprobe grab WID FILE            its pixels as a binary PPM, 8 bits a channel
//   xprobe sharp WID REF X Y W H    its pixels in [X,X+W) x [Y,Y+H) against REF,
//                                   a grab of the same picture unscaled: each
//                                   pixel wholly inside one of REF's its very
//                                   colour, each on a boundary (or, shrunk,
//                                   each covering several) the mean of what it
//                                   covers by area; "SOLID BLENDED WRONG",
//                                   exit status 1 when any is wrong
//   xprobe fill                     takes connections until the server refuses
//                                   one, prints "full" and holds them until killed
// Exit status: 0 done, 1 not found, 2 usage or X error.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

Display* display = nullptr;

// A window that vanishes between two requests is an answer, not a crash.
int OnXError(Display*, XErrorEvent* e) {
  std::fprintf(stderr, "xprobe: X error %d on request %d\n", e->error_code, e->request_code);
  std::exit(2);
}

int Usage() {
  std::fprintf(stderr,
               "usage: xprobe find TITLE | title WID | size WID | pixel WID X Y |\n"
               "       count WID X0 Y0 X1 Y1 RRGGBB | mask WID X0 Y0 X1 Y1 RRGGBB |\n"
               "       close WID [TIMES] | grab WID FILE | sharp WID REF X Y W H |\n"
               "       flame WID X0 Y0 X1 Y1 [MINRED] | around WID [MINRED] | fill\n");
  return 2;
}

bool ReadUtf8Name(Window w, std::string* name) {
  Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  bool found = XGetWindowProperty(display, w, netName, 0, 1024, False, utf8, &type, &format, &count,
                                  &after, &data) == Success &&
               type == utf8 && data;
  if (found) name->assign(reinterpret_cast<char*>(data), count);
  if (data) XFree(data);
  return found;
}

std::string Title(Window w) {
  std::string name;
  if (ReadUtf8Name(w, &name)) return name;
  char* legacy = nullptr;
  if (XFetchName(display, w, &legacy) && legacy) {
    name = legacy;
    XFree(legacy);
  }
  return name;
}

bool Viewable(Window w) {
  XWindowAttributes a;
  return XGetWindowAttributes(display, w, &a) && a.map_state == IsViewable;
}

// Depth first, so a window manager's frame around the client does not hide it.
Window Find(Window under, const std::string& title) {
  if (Title(under) == title && Viewable(under)) return under;
  Window root, parent, *children = nullptr;
  unsigned int n = 0;
  if (!XQueryTree(display, under, &root, &parent, &children, &n)) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < n && !found; ++i) found = Find(children[i], title);
  if (children) XFree(children);
  return found;
}

Window ParseWindow(const char* text) {
  return static_cast<Window>(std::strtoul(text, nullptr, 0));
}

int Shift(unsigned long mask) {
  int s = 0;
  while (mask && !(mask & 1)) mask >>= 1, ++s;
  return s;
}

unsigned long Rgb(XImage* image, int x, int y) {
  unsigned long p = XGetPixel(image, x, y);
  unsigned long r = (p & image->red_mask) >> Shift(image->red_mask);
  unsigned long g = (p & image->green_mask) >> Shift(image->green_mask);
  unsigned long b = (p & image->blue_mask) >> Shift(image->blue_mask);
  return r << 16 | g << 8 | b;
}

XImage* Grab(Window w, int x, int y, int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  return XGetImage(display, w, x, y, width, height, AllPlanes, ZPixmap);
}

int Count(Window w, int x0, int y0, int x1, int y1, unsigned long colour) {
  XImage* image = Grab(w, x0, y0, x1 - x0, y1 - y0);
  if (!image) return 2;
  long n = 0;
  for (int y = 0; y < y1 - y0; ++y)
    for (int x = 0; x < x1 - x0; ++x) n += Rgb(image, x, y) == colour;
  XDestroyImage(image);
  std::printf("%ld\n", n);
  return 0;
}

// A fingerprint of where in the region the colour lies: two equal prints
// mean the same ink, so a text can be compared with one shown earlier.
int Mask(Window w, int x0, int y0, int x1, int y1, unsigned long colour) {
  XImage* image = Grab(w, x0, y0, x1 - x0, y1 - y0);
  if (!image) return 2;
  uint64_t hash = 14695981039346656037ull;  // FNV-1a over one byte a pixel
  for (int y = 0; y < y1 - y0; ++y)
    for (int x = 0; x < x1 - x0; ++x)
      hash = (hash ^ (Rgb(image, x, y) == colour ? 1u : 0u)) * 1099511628211ull;
  XDestroyImage(image);
  std::printf("%016llx\n", static_cast<unsigned long long>(hash));
  return 0;
}

// A channel scaled to 0..255 whatever its width, and the most that scaling
// can move it: a flame reads the same on a 16-bit screen as on a 24-bit one.
int Channel8(unsigned long p, unsigned long mask) {
  unsigned long top = mask >> Shift(mask);
  return top ? static_cast<int>(((p & mask) >> Shift(mask)) * 255 / top) : 0;
}
int Step8(unsigned long mask) {
  unsigned long top = mask >> Shift(mask);
  return top ? static_cast<int>((255 + top - 1) / top) - 1 : 0;
}

// A flame fades from (255,128,0) by (2,1,0) a frame, through too many exact
// colours to count one by one: green about half the red, no blue. MINRED
// keeps the dim tail, or only the freshest flames.
bool IsFlame(XImage* image, int x, int y, int minRed) {
  unsigned long p = XGetPixel(image, x, y);
  int r = Channel8(p, image->red_mask), g = Channel8(p, image->green_mask);
  int slack = 2 + Step8(image->red_mask) + 2 * Step8(image->green_mask);
  return Channel8(p, image->blue_mask) == 0 && r >= minRed && std::abs(r - 2 * g) <= slack;
}

bool IsWhite(XImage* image, int x, int y) {
  unsigned long p = XGetPixel(image, x, y);
  unsigned long all = image->red_mask | image->green_mask | image->blue_mask;
  return (p & all) == all;
}

int CountFlames(Window w, int x0, int y0, int x1, int y1, int minRed) {
  XImage* image = Grab(w, x0, y0, x1 - x0, y1 - y0);
  if (!image) return 2;
  long n = 0;
  for (int y = 0; y < y1 - y0; ++y)
    for (int x = 0; x < x1 - x0; ++x) n += IsFlame(image, x, y, minRed);
  XDestroyImage(image);
  std::printf("%ld\n", n);
  return 0;
}

// Flames by direction from the craft's centre (the middle of the white
// pixels), all from one picture so the craft cannot move in between.
int AroundCraft(Window w, int minRed) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(display, w, &a)) return 2;
  XImage* image = Grab(w, 0, 0, a.width, a.height);
  if (!image) return 2;
  int left = a.width, top = a.height, right = -1, bottom = -1;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      if (IsWhite(image, x, y)) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  if (right < 0) {
    XDestroyImage(image);
    return 1;
  }
  // Doubled, so the centre of an even-sized box stays whole.
  int cx2 = left + right, cy2 = top + bottom;
  long below = 0, above = 0, leftOf = 0, rightOf = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      if (!IsFlame(image, x, y, minRed)) continue;
      int dx = 2 * x - cx2, dy = 2 * y - cy2;
      if (dy > std::abs(dx))
        ++below;
      else if (-dy > std::abs(dx))
        ++above;
      else if (dx < 0)
        ++leftOf;
      else
        ++rightOf;
    }
  XDestroyImage(image);
  std::printf("%ld %ld %ld %ld\n", below, above, leftOf, rightOf);
  return 0;
}

// 0xRRGGBB, each channel scaled to 0..255 whatever its width.
unsigned long Rgb8(XImage* image, int x, int y) {
  unsigned long p = XGetPixel(image, x, y);
  return static_cast<unsigned long>(Channel8(p, image->red_mask)) << 16 |
         static_cast<unsigned long>(Channel8(p, image->green_mask)) << 8 |
         static_cast<unsigned long>(Channel8(p, image->blue_mask));
}

int GrabTo(Window w, const char* path) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(display, w, &a)) return 2;
  XImage* image = Grab(w, 0, 0, a.width, a.height);
  FILE* f = image ? std::fopen(path, "wb") : nullptr;
  if (!f) return 2;
  std::fprintf(f, "P6\n%d %d\n255\n", a.width, a.height);
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      unsigned long p = Rgb8(image, x, y);
      unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16),
                              static_cast<unsigned char>(p >> 8), static_cast<unsigned char>(p)};
      std::fwrite(rgb, 1, 3, f);
    }
  XDestroyImage(image);
  return std::fclose(f) == 0 ? 0 : 2;
}

struct Picture {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  int At(int x, int y, int channel) const { return rgb[(y * width + x) * 3 + channel]; }
};

bool ReadPpm(const char* path, Picture* p) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  int top = 0;
  bool ok = std::fscanf(f, "P6 %d %d %d", &p->width, &p->height, &top) == 3 && top == 255 &&
            std::fgetc(f) != EOF;
  if (ok) {
    p->rgb.resize(static_cast<size_t>(p->width) * p->height * 3);
    ok = std::fread(p->rgb.data(), 1, p->rgb.size(), f) == p->rgb.size();
  }
  std::fclose(f);
  return ok;
}

// Window pixel d of m showing n reference pixels, n <= m: the first
// reference pixel it covers, whether it covers the next too, and its share
// of the first. Exact, in units of 1/m of a reference pixel.
// Along one axis of m window pixels showing n of the reference's: the
// reference pixels window pixel d covers, and the share of each, by area.
std::vector<std::pair<int, double>> SharesOf(int d, int n, int m) {
  long a = static_cast<long>(d) * n, b = a + n;
  std::vector<std::pair<int, double>> shares;
  for (long i = a / m; i * m < b; ++i)
    shares.push_back(
        {static_cast<int>(i), double(std::min(b, (i + 1) * m) - std::max(a, i * m)) / n});
  return shares;
}

int Sharp(Window w, const char* refPath, int x0, int y0, int pw, int ph) {
  Picture ref;
  if (!ReadPpm(refPath, &ref) || pw < 1 || ph < 1) return 2;
  XImage* image = Grab(w, x0, y0, pw, ph);
  if (!image) return 2;
  // What a screen with fewer than 8 bits a channel may move a mix by.
  const int slack[3] = {2 + 2 * Step8(image->red_mask), 2 + 2 * Step8(image->green_mask),
                        2 + 2 * Step8(image->blue_mask)};
  long solid = 0, blended = 0, wrong = 0;
  for (int y = 0; y < ph; ++y) {
    const auto sy = SharesOf(y, ref.height, ph);
    for (int x = 0; x < pw; ++x) {
      const auto sx = SharesOf(x, ref.width, pw);
      const bool mixed = sx.size() > 1 || sy.size() > 1;
      const unsigned long got = Rgb8(image, x, y);
      bool bad = false;
      for (int c = 0; c < 3; ++c) {
        double want = 0;
        for (auto [ry, wy] : sy)
          for (auto [rx, wx] : sx) want += wy * wx * ref.At(rx, ry, c);
        const int g = static_cast<int>(got >> (16 - 8 * c) & 0xFF);
        bad = bad ||
              (mixed ? std::abs(g - want) > slack[c] : g != ref.At(sx[0].first, sy[0].first, c));
      }
      if (bad && !wrong)
        std::fprintf(stderr, "xprobe: first wrong at %d,%d: %06lX\n", x0 + x, y0 + y, got);
      wrong += bad;
      (mixed ? blended : solid) += 1;
    }
  }
  XDestroyImage(image);
  std::printf("%ld %ld %ld\n", solid, blended, wrong);
  return wrong ? 1 : 0;
}

int Pixel(Window w, int x, int y) {
  XImage* image = Grab(w, x, y, 1, 1);
  if (!image) return 2;
  std::printf("%06lX\n", Rgb(image, 0, 0));
  XDestroyImage(image);
  return 0;
}

int Size(Window w) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(display, w, &a)) return 2;
  std::printf("%d %d\n", a.width, a.height);
  return 0;
}

// All the requests leave in one flush, so they reach the game together.
int Close(Window w, int times) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  for (int i = 0; i < times; ++i) XSendEvent(display, w, False, NoEventMask, &e);
  XSync(display, False);
  return 0;
}

int Run(int argc, char** argv) {
  std::string cmd = argc > 1 ? argv[1] : "";
  if (cmd == "find" && argc == 3) {
    Window w = Find(DefaultRootWindow(display), argv[2]);
    if (!w) return 1;
    std::printf("%lu\n", w);
    return 0;
  }
  if (argc < 3) return Usage();
  Window w = ParseWindow(argv[2]);
  if (cmd == "title" && argc == 3) {
    std::printf("%s\n", Title(w).c_str());
    return 0;
  }
  if (cmd == "size" && argc == 3) return Size(w);
  if (cmd == "close" && (argc == 3 || argc == 4))
    return Close(w, argc == 4 ? std::atoi(argv[3]) : 1);
  if (cmd == "flame" && (argc == 7 || argc == 8))
    return CountFlames(w, std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                       std::atoi(argv[6]), argc == 8 ? std::atoi(argv[7]) : 100);
  if (cmd == "around" && (argc == 3 || argc == 4))
    return AroundCraft(w, argc == 4 ? std::atoi(argv[3]) : 100);
  if (cmd == "grab" && argc == 4) return GrabTo(w, argv[3]);
  if (cmd == "sharp" && argc == 8)
    return Sharp(w, argv[3], std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]),
                 std::atoi(argv[7]));
  if (cmd == "pixel" && argc == 5) return Pixel(w, std::atoi(argv[3]), std::atoi(argv[4]));
  if (cmd == "mask" && argc == 8)
    return Mask(w, std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]),
                std::strtoul(argv[7], nullptr, 16));
  if (cmd == "count" && argc == 8)
    return Count(w, std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]),
                 std::strtoul(argv[7], nullptr, 16));
  return Usage();
}

}  // namespace

// The server's client limit reached, for a test of a client it turns away.
int Fill() {
  while (XOpenDisplay(nullptr)) {
  }
  std::printf("full\n");
  std::fflush(stdout);
  for (;;) pause();
}

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "fill") == 0) return Fill();
  display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "xprobe: cannot open display\n");
    return 2;
  }
  XSetErrorHandler(OnXError);
  int status = Run(argc, argv);
  XCloseDisplay(display);
  return status;
}
