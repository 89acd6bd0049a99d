// How the SDL host starts SDL where the desktop may be hostile, and says in
// one line why it could not.
#pragma once

#include <string>

namespace kit::detail {

// SDL's hints, set before it starts.
void SetHints();
// SDL_Init of the video; refusal is set to the X server's reason when it
// turned the game away. On failure sets *error and closes the window.
bool StartSdl(std::string* refusal, std::string* error);
// False, with *error set and the window closed, when SDL fell back to a
// driver nobody can see without being asked for it.
bool RefuseInvisibleDriver(const std::string& refusal, std::string* error);
// Sets *error to what failed, with SDL's reason, and closes the window; false.
bool Fail(const char* what, std::string* error);

}  // namespace kit::detail
