#!/bin/bash
# Every test of the Windows build: the exe and its zip as shipped, then the
# exe played under Wine. Each Wine test has its own Xvfb and Wine prefix.
# Usage: run.sh WINDOWS_BUILD_DIR XPROBE
set -u
dir=$(dirname "$0")
failed=()
for test in exe_test.sh play_test.sh options_test.sh focus_close_test.sh dpi_test.sh layout_test.sh \
  margin_test.sh fullscreen_test.sh work_area_test.sh; do
  echo "=== windows: $test"
  bash "$dir/$test" "$@" || failed+=("$test")
done
((${#failed[@]} == 0)) || {
  echo "FAILED windows tests: ${failed[*]}" >&2
  exit 1
}
echo "all windows tests passed"
