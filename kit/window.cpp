// The window's lifetime and presenting. A frame drawn exactly as the last one
// shown is not presented again, and any other presents only what changed; the
// window system says when it has lost the picture, and it is shown whole.
#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host.h"
#include "internal.h"
#include "kit.h"
#if defined(__unix__) && !defined(__EMSCRIPTEN__)
#include <poll.h>
#include <unistd.h>
#endif

namespace kit {
namespace {

struct Window {
  std::u16string appTitle;
  bool open = false;
  bool lost = true;   // the window's picture is gone: show every pixel
  bool lent = false;  // between BeginFrame and ShowFrame
  // Asked every frame: beside the flags above, not a page of boxes away.
  bool argumentsChanged = false;
  host::Box changed[host::MAX_BOXES];
  // The program's arguments as last restated, until the program takes them.
  std::vector<std::string> restated;
};

Window window = {};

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

std::string Utf8Of(const std::u16string& text) {
  return ToUtf8(text);
}

// The exit handlers would talk to the display that is gone, and may hang.
void EndForLostDisplay(const std::string& line) {
  Note(line);
  std::_Exit(1);
}

// A note never holds the game up: one that stderr cannot take at once (a
// pipe nobody reads, a terminal on hold) is dropped, as is one to a pipe
// whose reader has gone, which would otherwise raise SIGPIPE. It is one
// write of at most a kilobyte, well under a pipe's atomic size, so it never
// comes out interleaved with another program's; a longer one is cut.
void Note(const std::string& line) {
  char text[1024];
  int n = std::snprintf(text, sizeof text, "skarvel: %s\n", line.c_str());
  if (n < 0) return;
  size_t size = std::min(static_cast<size_t>(n), sizeof text - 1);
  text[size - 1] = '\n';
#if defined(__unix__) && !defined(__EMSCRIPTEN__)
  pollfd fd{STDERR_FILENO, POLLOUT, 0};
  if (poll(&fd, 1, 0) != 1 || fd.revents != POLLOUT) return;
  [[maybe_unused]] ssize_t written = write(STDERR_FILENO, text, size);
#else
  std::fwrite(text, 1, size, stderr);
#endif
}

void ResetWindow() {
  if (window.open) host::CloseWindow();
  window = {};
}

bool FrameLent() {
  return window.lent;
}
}  // namespace detail

namespace events {
void OnExposed() {
  assert(!window.lent);
  window.lost = true;
}

void OnArguments(const std::vector<std::string>& args) {
  window.restated = args;
  window.argumentsChanged = true;
}
}  // namespace events

// No events are taken here: a host hears of new arguments as of any other
// event, and the game asks once a frame, after its wait has taken them.
[[gnu::hot]] bool ArgumentsChanged(std::vector<std::string>* args) {
  if (!window.argumentsChanged) return false;
  window.argumentsChanged = false;
  *args = window.restated;
  return true;
}

void SetAppTitle(const std::u16string& title) {
  window.appTitle = title;
}

void Graphics(int width, int height, int, int, int) {
  if (window.open) return;
  std::string error;
  if (width != CANVAS_WIDTH || height != CANVAS_HEIGHT) {
    error = "only an 800x600 window is supported";
  } else if (host::OpenWindow(ToUtf8(window.appTitle), width, height, &error)) {
    window.open = true;
    window.lost = true;
    detail::SwitchKeyboardOn();
    return;
  }
  detail::Note("cannot open the game window: " + error);
  std::exit(1);
}

namespace {
// A frame is presented when the window lost its picture or the frame differs
// from the last one shown.
[[gnu::hot]] bool WantsPresent() {
  return window.open && (window.lost || !detail::SameAsShown());
}

// Drawn straight into the window's own memory, over the frame shown last.
// Out of the way of the idle frame's Flip, which only finds nothing new.
[[gnu::noinline]] void Present() {
  int pitch = 0;
  uint32_t* pixels = host::BeginFrame(&pitch);
  if (!pixels) return;
  window.lent = true;
  int count = detail::DrawChangesInto(pixels, pitch, window.lost, window.changed);
  host::ShowFrame(window.changed, count);
  window.lent = false;
  detail::RememberShown();
  window.lost = false;
}
}  // namespace

[[gnu::hot]] void Flip(int) {
  if (WantsPresent()) Present();
}

namespace detail {
// A program that presents after its wait shows every frame a tick after it
// was drawn, and leaves its new window empty for that long; each frame is
// shown as soon as it is drawn instead, and the present after the wait finds
// it shown already, unless the window lost its picture meanwhile.
void ShowDrawnFrame() {
  Flip(0);
}
}  // namespace detail

void End() {
  if (window.open) host::CloseWindow();
  window.open = false;
  std::exit(0);
}

}  // namespace kit
