// Skarvel's entry: read the options, start up, run frames until Escape or a
// close request, end.
#include "game.h"

int main(int argc, char** argv) {
  Options options = ReadOptions(std::vector<std::string>(argv + (argc > 0), argv + argc));
  if (int status = AnswerOptions(options); status >= 0) return status;
  StartUp(options.colourBlind);
  while (KeepRunning()) RunFrame();
  kit::End();
}
