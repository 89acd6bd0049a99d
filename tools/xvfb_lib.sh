# shellcheck shell=bash disable=SC2034 # WT_* results are read by the sourcing script
# Helpers for tests that drive the real game window under a private Xvfb.
# Source it, then call wt_init BUILD_DIR [XPROBE]. The program played is the
# build's skarvel, or the desktop program SKARVEL_PROGRAM names (a path):
# the tests are the rules any desktop host keeps, and those only the SDL
# host can pass say "skipped: SDL host only" on another. Every wait polls its
# condition until a generous timeout, so a loaded machine makes a test slow,
# never flaky. A failed check prints FAIL and exits 1; the EXIT trap then
# kills the game and Xvfb and removes the scratch directory.
#
# The helpers live in tools/xvfb/, a file for each concern, sourced here in
# this order: the test's own steps, the display, the game and its window,
# keys, pictures, flights, and a window manager.

set -u -o pipefail

WT_TIMEOUT=${WT_TIMEOUT:-30} # seconds for any single wait
WT_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/x11" && pwd) # the suppression files
WT_TMP=""
WT_XVFB_PID=""
WT_GAME_PID=""
WT_WID=""
WT_STATUS=""
WT_PROGRAM=(./skarvel) # what wt_start_game runs, from the build directory
WT_GAME=""             # the program played, as a full path (wt_init)
WT_SDL_HOST=1          # whether it is the build's own SDL program
WT_HELPERS=()          # other processes to end on exit
WT_SINK=""             # a second window, from wt_focus_sink
WT_START_KEY=d         # the xdotool key wt_try_flights starts flights with
WT_START_FLIGHT=wt_tap_start_key # what wt_try_flights starts each flight with
WT_READY_FLAMES=0      # flame-coloured pixels of the ready screen, from wt_ready_flames

WT_PARTS=$(dirname "${BASH_SOURCE[0]}")/xvfb
# shellcheck source=xvfb/test.sh
source "$WT_PARTS/test.sh"
# shellcheck source=xvfb/display.sh
source "$WT_PARTS/display.sh"
# shellcheck source=xvfb/game.sh
source "$WT_PARTS/game.sh"
# shellcheck source=xvfb/keys.sh
source "$WT_PARTS/keys.sh"
# shellcheck source=xvfb/pictures.sh
source "$WT_PARTS/pictures.sh"
# shellcheck source=xvfb/flights.sh
source "$WT_PARTS/flights.sh"
# shellcheck source=xvfb/window_manager.sh
source "$WT_PARTS/window_manager.sh"
