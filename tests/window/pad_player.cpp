// The game as shipped, on the real SDL host, with SDL's virtual joystick
// standing in for a pad that lines appended to the file named on the command
// line plug in, move and unplug:
//   plug | unplug | button N 0|1 | axis N VALUE
// Buttons and axes are numbered as SDL's game controller numbers them (0 is
// A, 11 to 14 the d-pad; axis 0 and 1 the left stick). The commands are
// taken once a frame, before the frame, as a player's hands would act.
#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "game.h"
#include "kit.h"

namespace {

struct VirtualPad {
  int index = -1;
  SDL_Joystick* joystick = nullptr;
};

VirtualPad pad;

void Plug() {
  if (pad.joystick) return;
  SDL_InitSubSystem(SDL_INIT_JOYSTICK);
  pad.index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                        SDL_CONTROLLER_BUTTON_MAX, 0);
  pad.joystick = pad.index >= 0 ? SDL_JoystickOpen(pad.index) : nullptr;
  if (!pad.joystick) std::fprintf(stderr, "pad_player: no virtual pad: %s\n", SDL_GetError());
}

void Unplug() {
  if (!pad.joystick) return;
  SDL_JoystickClose(pad.joystick);
  SDL_JoystickDetachVirtual(pad.index);
  pad = {};
}

void Obey(const char* line) {
  int n = 0, value = 0;
  if (std::strncmp(line, "plug", 4) == 0) Plug();
  if (std::strncmp(line, "unplug", 6) == 0) Unplug();
  if (std::sscanf(line, "button %d %d", &n, &value) == 2 && pad.joystick)
    SDL_JoystickSetVirtualButton(pad.joystick, n, static_cast<Uint8>(value));
  if (std::sscanf(line, "axis %d %d", &n, &value) == 2 && pad.joystick)
    SDL_JoystickSetVirtualAxis(pad.joystick, n, static_cast<Sint16>(value));
}

// The lines appended since the last look.
void TakeCommands(std::FILE* in) {
  char line[128];
  while (std::fgets(line, sizeof line, in)) Obey(line);
  std::clearerr(in);
}

}  // namespace

int main(int argc, char** argv) {
  std::FILE* in = argc == 2 ? std::fopen(argv[1], "r") : nullptr;
  if (!in) {
    std::fprintf(stderr, "usage: pad_player COMMAND_FILE (an existing file)\n");
    return 2;
  }
  StartUp();
  while (KeepRunning()) {
    TakeCommands(in);
    RunFrame();
  }
  Unplug();
  kit::End();
}
