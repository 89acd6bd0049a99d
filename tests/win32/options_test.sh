#!/bin/bash
# skarvel.exe's command line under Wine: --help, --version and wrong
# arguments answered without a window, and --colour-blind (or --color-blind)
# showing the colour-blind palette on the craft and the legend.
# Usage: options_test.sh WINDOWS_BUILD_DIR XPROBE
# shellcheck source=../../tools/wine_lib.sh
source "$(dirname "$0")/../../tools/wine_lib.sh"
wn_init "$@"
wn_make_prefix
wt_options_answered wine skarvel.exe
# Those ran with no display; the prefix's processes must be gone before the window's start.
timeout "$WT_TIMEOUT" wineserver --wait || wt_fail "the prefix's wineserver did not settle"

wt_start_xvfb
for option in --colour-blind --color-blind; do
  WT_PROGRAM=(wine skarvel.exe "$option")
  wn_start
  wt_poll "$WT_TIMEOUT" wt_keys_shown WT_COLOUR_BLIND_KEYS WT_COLOUR_BLIND_LETTERS ||
    wt_fail "$option: the ready screen is not in the colour-blind colours"
  wt_pass "$option: the marks and legend in the colour-blind palette"
  wt_focus
  wt_quit_cleanly
done
