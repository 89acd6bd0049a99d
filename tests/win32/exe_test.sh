#!/bin/bash
# What a player downloads: a GUI exe that needs no DLL beyond Windows' own,
# carries its icon and a manifest asking for per-monitor DPI awareness, and
# a zip holding that exe, the readme and the licence.
# Usage: exe_test.sh WINDOWS_BUILD_DIR
set -u -o pipefail
build=${1:?usage: exe_test.sh WINDOWS_BUILD_DIR}
exe=$build/skarvel.exe
zip=$build/skarvel-windows.zip
root=$(cd "$(dirname "$0")/../.." && pwd)
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
pass() { echo "PASS: $*"; }
for tool in x86_64-w64-mingw32-objdump wrestool icotool unzip; do
  command -v $tool >/dev/null || fail "$tool is not installed"
done
[[ -f $exe && -f $zip ]] || fail "no $exe or $zip"

headers=$(x86_64-w64-mingw32-objdump -p "$exe") || fail "objdump cannot read $exe"
grep -q 'Subsystem.*(Windows GUI)' <<<"$headers" || fail "not a GUI program"
grep -q 'Magic.*PE32+' <<<"$headers" || fail "not a 64-bit exe"
# Every DLL a stock Windows has; a missing libstdc++ or libgcc would be here.
system='^(KERNEL32|USER32|GDI32|WINMM|IMM32|msvcrt|ADVAPI32|SHELL32)\.dll$'
dlls=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers")
[[ -n $dlls ]] || fail "no imports listed"
while read -r dll; do
  [[ $dll =~ $system ]] || fail "needs $dll, which Windows does not have"
done <<<"$dlls"
pass "64-bit GUI exe needing only $(tr "\n" " " <<<"$dlls")"
# Address space layout randomisation (64-bit) and no executable data.
for flag in HIGH_ENTROPY_VA DYNAMIC_BASE NX_COMPAT; do
  grep -q "^[[:space:]]*$flag\$" <<<"$headers" || fail "the exe lacks $flag"
done
# The stack protector's handler, linked in from libssp, says this when a
# canary is found overwritten.
grep -qa 'stack smashing detected' "$exe" || fail "the exe has no stack protector"
pass "ASLR and DEP: HIGH_ENTROPY_VA, DYNAMIC_BASE, NX_COMPAT; the stack protector"

# Resource type 14 is an icon group, 24 a manifest.
wrestool -l "$exe" | grep -q -- '--type=14 ' || fail "no icon in the exe"
manifest=$(wrestool -x --raw --type=24 "$exe" 2>/dev/null | tr -d '\0')
grep -q '<dpiAwareness[^>]*>PerMonitorV2, PerMonitor</dpiAwareness>' <<<"$manifest" ||
  fail "the manifest does not ask for per-monitor DPI awareness"
grep -q '<dpiAware[^>]*>true/pm</dpiAware>' <<<"$manifest" ||
  fail "the manifest lacks the per-monitor dpiAware of older Windows 10"
# Every size of the committed icon.
icons=$(wrestool -l "$exe" | grep -c -- '--type=3 ')
want=$(icotool -l "$root/windows/skarvel.ico" | wc -l)
((icons == want)) || fail "$icons icon pictures in the exe, not $want"
pass "icon ($icons sizes) and per-monitor DPI manifest embedded"

listing=$(unzip -Z1 "$zip" | sort | tr '\n' ' ')
[[ $listing == "LICENSE.txt README.txt skarvel.exe " ]] || fail "the zip holds: $listing"
cmp -s <(unzip -p "$zip" skarvel.exe) "$exe" || fail "the zipped exe is not the one built"
unzip -p "$zip" LICENSE.txt | grep -q 'Copyright (c) 2026 The Skarvel developers' ||
  fail "the zipped licence lacks the copyright line"
unzip -p "$zip" README.txt | grep -q 'skarvel.exe' || fail "the zipped readme does not say what to run"
pass "zip: the exe, README.txt, LICENSE.txt; $(stat -c %s "$exe") bytes of exe"
