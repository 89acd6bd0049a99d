#!/bin/sh
# The shipped program links none of the headless host's hooks (kit/testing.h).
# Usage: shipped_program_test.sh SDL_BUILD_PROGRAM; SKARVEL_PROGRAM names
# another host's program to check instead.
sdl=$1
program=${SKARVEL_PROGRAM:-$sdl}
symbols=$(nm -C "$program") || { echo "FAIL: nm cannot read $program"; exit 1; }
if [ "$program" -ef "$sdl" ]; then
  echo "$symbols" | grep -q 'kit::.*UseSurface' || { echo "FAIL: no SDL host in $program"; exit 1; }
else
  echo "skipped: SDL host only: the SDL host's own symbol in $program"
  echo "$symbols" | grep -q 'kit::' || { echo "FAIL: no kit symbol in $program"; exit 1; }
fi
if echo "$symbols" | grep -E 'kit::testing|kit::detail::(Reset|CanvasPixel|LendIntSource)'; then
  echo "FAIL: $program carries the test host's hooks above"
  exit 1
fi
echo "PASS: $program carries no test hook"
