// Prints a digest of every pixel of a window, so two pictures of it can be
// compared whole: xsnap WID. Exit status: 0 done, 2 usage or X error.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: xsnap WID\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 2;
  Window w = static_cast<Window>(std::strtoul(argv[1], nullptr, 0));
  XWindowAttributes a;
  if (!XGetWindowAttributes(display, w, &a)) return 2;
  XImage* image = XGetImage(display, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
  if (!image) return 2;
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      unsigned long p = XGetPixel(image, x, y) & 0xFFFFFF;
      for (int i = 0; i < 3; ++i) hash = (hash ^ (p >> (8 * i) & 0xFF)) * 1099511628211ull;
    }
  std::printf("%016llx\n", static_cast<unsigned long long>(hash));
  XDestroyImage(image);
  XCloseDisplay(display);
  return 0;
}
