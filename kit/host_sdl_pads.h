// The SDL host's gamepads: SDL's game controllers, plugged in and out while
// the game runs, reported to the kit in the standard layout.
#pragma once

#include <SDL.h>

namespace kit::detail {

// Starts SDL's game controller support, once: called after the first frame
// is shown, so the game's start-up does not wait for it.
void StartPads();
void StopPads();
// Takes the controller events (plugged, unplugged, a button or axis moved);
// others are left alone.
void OnPadEvent(const SDL_Event& e);
// True while a pad is open: the idle wait then asks SDL for pad news at
// each wake, as no file the host sleeps on tells of them.
bool PadsOpen();

}  // namespace kit::detail
