// The SDL host's gamepads: SDL's game controllers, plugged in and out while
// the game runs, reported to the kit in the standard layout.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace kit::detail {

// Starts SDL's game controller support, once: called after the first frame
// is shown, so the game's start-up does not wait for it.
void StartPads();
void StopPads();
// Takes the controller events (plugged, unplugged, a button or axis moved);
// others are left alone.
void OnPadEvent(const SDL_Event& e);
// No file the host sleeps on tells of pads, so the idle wait asks SDL for
// pad news itself: true at every wake while a pad is open, else about once a
// second, for one plugged in.
constexpr int64_t PAD_LOOK_MS = 1000;
bool PadsToRead(int64_t nowMs);

}  // namespace kit::detail
