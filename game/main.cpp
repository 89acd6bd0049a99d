// Skarvel's entry: start up, run frames until Escape or a close request, end.
#include "game.h"

int main() {
  StartUp();
  while (KeepRunning()) RunFrame();
  kit::End();
}
