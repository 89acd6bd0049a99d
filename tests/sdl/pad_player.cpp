// The game as shipped, on the real SDL host, with SDL's virtual joysticks
// standing in for pads that lines appended to the file named on the command
// line plug in, move and unplug:
//   pad K | plug | unplug | button N 0|1 | axis N VALUE
// "pad K" picks the pad (0 to 15, 0 at first) the lines after it act on.
// Buttons and axes are numbered as SDL's game controller numbers them (0 is
// A, 11 to 14 the d-pad; axis 0 and 1 the left stick). The commands are
// taken once a frame, before the frame, as a player's hands would act; the
// count of lines taken so far is written to the file's name plus ".taken".
#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "game.h"
#include "kit.h"

namespace {

struct VirtualPad {
  int index = -1;
  SDL_Joystick* joystick = nullptr;
};

constexpr int PADS = 16;
VirtualPad pads[PADS];
int picked = 0;

void Plug() {
  VirtualPad& pad = pads[picked];
  if (pad.joystick) return;
  SDL_InitSubSystem(SDL_INIT_JOYSTICK);
  pad.index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                        SDL_CONTROLLER_BUTTON_MAX, 0);
  pad.joystick = pad.index >= 0 ? SDL_JoystickOpen(pad.index) : nullptr;
  if (!pad.joystick) std::fprintf(stderr, "pad_player: no virtual pad: %s\n", SDL_GetError());
}

void Unplug() {
  VirtualPad& pad = pads[picked];
  if (!pad.joystick) return;
  SDL_JoystickClose(pad.joystick);
  SDL_JoystickDetachVirtual(pad.index);
  pad = {};
}

void Obey(const char* line) {
  VirtualPad& pad = pads[picked];
  int n = 0, value = 0;
  if (std::sscanf(line, "pad %d", &n) == 1 && n >= 0 && n < PADS) picked = n;
  if (std::strncmp(line, "plug", 4) == 0) Plug();
  if (std::strncmp(line, "unplug", 6) == 0) Unplug();
  if (std::sscanf(line, "button %d %d", &n, &value) == 2 && pad.joystick)
    SDL_JoystickSetVirtualButton(pad.joystick, n, static_cast<Uint8>(value));
  if (std::sscanf(line, "axis %d %d", &n, &value) == 2 && pad.joystick)
    SDL_JoystickSetVirtualAxis(pad.joystick, n, static_cast<Sint16>(value));
}

// The lines appended since the last look.
void TakeCommands(std::FILE* in, const std::string& takenPath) {
  static long taken = 0;
  char line[128];
  long before = taken;
  while (std::fgets(line, sizeof line, in)) {
    Obey(line);
    ++taken;
  }
  std::clearerr(in);
  if (taken == before) return;
  std::string next = takenPath + ".new";
  if (std::FILE* out = std::fopen(next.c_str(), "w")) {
    std::fprintf(out, "%ld\n", taken);
    std::fclose(out);
    std::rename(next.c_str(), takenPath.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::FILE* in = argc == 2 ? std::fopen(argv[1], "r") : nullptr;
  if (!in) {
    std::fprintf(stderr, "usage: pad_player COMMAND_FILE (an existing file)\n");
    return 2;
  }
  const std::string takenPath = std::string(argv[1]) + ".taken";
  StartUp();
  while (KeepRunning()) {
    TakeCommands(in, takenPath);
    RunFrame();
  }
  for (picked = 0; picked < PADS; ++picked) Unplug();
  kit::End();
}
