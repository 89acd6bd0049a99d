// The window's lifetime and presenting. A frame drawn exactly as the last one
// shown is not uploaded again; the window system asks for a fresh copy when
// it has lost the picture.
#include <cstdio>
#include <cstdlib>

#include "host.h"
#include "internal.h"
#include "kit.h"

namespace kit {
namespace {

std::u16string appTitle;
bool windowOpen = false;
bool mustPresent = true;

std::string ToUtf8(const std::u16string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    else if (c >= 0xD800 && c < 0xE000)
      c = 0xFFFD;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | c >> 18);
      out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace

namespace detail {
void ResetWindow() {
  if (windowOpen) host::CloseWindow();
  appTitle.clear();
  windowOpen = false;
  mustPresent = true;
}
}  // namespace detail

namespace events {
void OnExposed() {
  mustPresent = true;
}
}  // namespace events

void SetAppTitle(const std::u16string& title) {
  appTitle = title;
}

void Graphics(int width, int height, int, int, int) {
  if (windowOpen) return;
  std::string error;
  if (width != CANVAS_WIDTH || height != CANVAS_HEIGHT) {
    error = "only an 800x600 window is supported";
  } else if (host::OpenWindow(ToUtf8(appTitle), width, height, &error)) {
    windowOpen = true;
    mustPresent = true;
    detail::SwitchKeyboardOn();
    return;
  }
  std::fprintf(stderr, "skarvel: cannot open the game window: %s\n", error.c_str());
  std::exit(1);
}

void Flip(int) {
  if (!windowOpen) return;
  if (!mustPresent && detail::SameAsShown()) return;
  // Drawn straight into the window's frame: no copy of the canvas on the way.
  int pitch = 0;
  uint32_t* pixels = host::BeginFrame(&pitch);
  if (!pixels) return;
  detail::DrawFrameInto(pixels, pitch);
  host::ShowFrame();
  detail::RememberShown();
  mustPresent = false;
}

void End() {
  if (windowOpen) host::CloseWindow();
  windowOpen = false;
  std::exit(0);
}

}  // namespace kit
