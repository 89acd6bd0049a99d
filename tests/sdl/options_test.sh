#!/bin/bash
# The command line: --help, --version and wrong arguments answered without a
# window, and --colour-blind (or --color-blind) showing the colour-blind
# palette on the craft and the legend, read back from the window.
# Usage: options_test.sh BUILD_DIR [XPROBE]
# shellcheck source=../../tools/xvfb_lib.sh
source "$(dirname "$0")/../../tools/xvfb_lib.sh"
wt_init "$@"
wt_options_answered "$WT_GAME"

wt_start_xvfb
for option in "" --colour-blind --color-blind; do
  WT_PROGRAM=("$WT_GAME" ${option:+"$option"})
  wt_start_to_prompt
  if [[ -z $option ]]; then
    wt_poll "$WT_TIMEOUT" wt_keys_shown WT_STANDARD_KEYS WT_STANDARD_LETTERS ||
      wt_fail "the ready screen is not in the standard colours"
  else
    wt_poll "$WT_TIMEOUT" wt_keys_shown WT_COLOUR_BLIND_KEYS WT_COLOUR_BLIND_LETTERS ||
      wt_fail "$option: the ready screen is not in the colour-blind colours"
  fi
  wt_pass "${option:-no option}: the marks and legend in the palette asked for"
  wt_focus
  wt_quit_cleanly
done
