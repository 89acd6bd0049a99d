#!/bin/bash
# One whole flight in the real window: a tapped key starts it and shows the
# flight time, a held F throws flames down from below the craft, and once
# the craft has fallen out the best time is shown and the prompt is back.
# Usage: flight_test.sh BUILD_DIR [XPROBE]
# shellcheck source=../../tools/xvfb_lib.sh
source "$(dirname "$0")/../../tools/xvfb_lib.sh"
wt_init "$@"
wt_start_xvfb
wt_start_to_prompt
wt_focus

# Each flight is started by a tap of D, which shows the flight time at once.
wt_try_flights f : wt_flames_below "holding F threw no flames down from below the craft"
wt_pass "a tap of D started a flight showing its time; holding F threw flames down from below the craft"

# Let go: the craft falls (or coasts out through the top). A rule change
# after five seconds may take gravity away for a while, hence the longer wait.
wt_poll $((2 * WT_TIMEOUT)) wt_best_shown || wt_fail "no best time after the flight"
wt_poll "$WT_TIMEOUT" wt_flight_over || wt_fail "the prompt did not come back after the flight"
wt_pass "the flight ended: best time on top, the prompt back"

wt_quit_cleanly
