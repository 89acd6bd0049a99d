// SDL's game controllers as the kit's pads. Each event of a controller
// reports its whole state, read back from SDL, so the kit sees buttons, d-pad
// and stick together as they are.
#include "host_sdl_pads.h"

#include "gamepad.h"
#include "internal.h"

namespace kit::detail {
namespace {

struct SdlPads {
  bool started;
  int64_t lastLookMs;  // when the idle wait last looked for a pad plugged in
  SDL_GameController* open[pad::MAX_PADS];
};

SdlPads sdlPads = {};

SDL_GameController* Controller(SDL_JoystickID id) {
  for (SDL_GameController* c : sdlPads.open)
    if (c && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c)) == id) return c;
  return nullptr;
}

void Report(SDL_GameController* c) {
  auto button = [c](SDL_GameControllerButton b) { return SDL_GameControllerGetButton(c, b) != 0; };
  pad::PadState s{};
  s.dpadLeft = button(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
  s.dpadUp = button(SDL_CONTROLLER_BUTTON_DPAD_UP);
  s.dpadRight = button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
  s.dpadDown = button(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
  // SDL names the face buttons by their places on an Xbox pad.
  s.west = button(SDL_CONTROLLER_BUTTON_X);
  s.north = button(SDL_CONTROLLER_BUTTON_Y);
  s.east = button(SDL_CONTROLLER_BUTTON_B);
  s.south = button(SDL_CONTROLLER_BUTTON_A);
  s.stickX = pad::AxisFrom16(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX));
  s.stickY = pad::AxisFrom16(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
  events::OnPadState(SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c)), s);
}

void Plugged(int deviceIndex) {
  if (Controller(SDL_JoystickGetDeviceInstanceID(deviceIndex))) return;
  for (SDL_GameController*& slot : sdlPads.open) {
    if (slot) continue;
    slot = SDL_GameControllerOpen(deviceIndex);
    if (slot) Report(slot);
    return;
  }
}

// A pad past the ones followed waits plugged in for a free slot.
void OpenWaitingPad() {
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    if (!SDL_IsGameController(i) || Controller(SDL_JoystickGetDeviceInstanceID(i))) continue;
    Plugged(i);
    return;
  }
}

void Unplugged(SDL_JoystickID id) {
  bool freed = false;
  for (SDL_GameController*& c : sdlPads.open) {
    if (!c || SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c)) != id) continue;
    SDL_GameControllerClose(c);
    c = nullptr;
    freed = true;
  }
  events::OnPadGone(id);
  if (freed) OpenWaitingPad();
}

}  // namespace

void StartPads() {
  if (sdlPads.started) return;
  sdlPads.started = true;
  // The pads already plugged in come as SDL_CONTROLLERDEVICEADDED events.
  SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void StopPads() {
  for (SDL_GameController* c : sdlPads.open)
    if (c) SDL_GameControllerClose(c);
  if (sdlPads.started) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  sdlPads = {};
}

void OnPadEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED:
      Plugged(e.cdevice.which);
      break;
    case SDL_CONTROLLERDEVICEREMOVED:
      Unplugged(e.cdevice.which);
      break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      if (SDL_GameController* c = Controller(e.cbutton.which)) Report(c);
      break;
    case SDL_CONTROLLERAXISMOTION:
      if (SDL_GameController* c = Controller(e.caxis.which)) Report(c);
      break;
    default:
      break;
  }
}

[[gnu::hot]] bool PadsToRead(int64_t nowMs) {
  if (!sdlPads.started) return false;
  for (SDL_GameController* c : sdlPads.open)
    if (c) return true;
  // Nothing on the window system's connection tells of a pad plugged in:
  // about once a second, the idle wait has SDL look for one.
  if (nowMs - sdlPads.lastLookMs < PAD_LOOK_MS) return false;
  sdlPads.lastLookMs = nowMs;
  return true;
}

}  // namespace kit::detail
