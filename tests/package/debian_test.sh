#!/bin/bash
# The Debian package as Debian's own tools see it. CHECK is one of:
#   lintian    no error and no warning from lintian (information may remain);
#   hardening  hardening-check passes on the packaged game (control-flow
#              protection aside, which it cannot detect reliably);
#   appstream  the AppStream metadata validates with no error and no warning,
#              and its launchable is the package's menu entry, which starts
#              the packaged game;
#   readme     the README among the package's documentation is the players'
#              own: it links to no file the package lacks (no picture, no
#              CONTRIBUTING.md, nothing under docs/) and says how to turn on
#              the colour-blind colours;
#   desktop    desktop-file-validate passes the menu entry, whose every
#              Exec line (the game, and each action's) starts the packaged
#              game with the options it accepts.
# Usage: debian_test.sh CHECK PACKAGE_BUILD_DIR
set -euo pipefail
check=${1:?usage: debian_test.sh CHECK PACKAGE_BUILD_DIR}
build=${2:?usage: debian_test.sh CHECK PACKAGE_BUILD_DIR}
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
deb=$(ls "$build"/skarvel_*_amd64.deb 2>/dev/null | head -n 1 || true)
[[ -n $deb ]] || fail "no package in $build: run make package first"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
dpkg-deb -x "$deb" "$tmp/root"

case $check in
lintian)
  command -v lintian >/dev/null || fail "lintian is not installed"
  # Root gets a warning line of its own on stderr, not a tag.
  lintian --fail-on error,warning "$deb" 2>"$tmp/stderr" || {
    cat "$tmp/stderr"
    fail "lintian found errors or warnings in $(basename "$deb")"
  }
  echo "PASS: lintian: no error or warning in $(basename "$deb")"
  ;;
hardening)
  command -v hardening-check >/dev/null || fail "hardening-check (devscripts) is not installed"
  hardening-check --nocfprotection "$tmp/root/usr/games/skarvel" ||
    fail "the packaged game is not hardened"
  echo "PASS: hardening-check on /usr/games/skarvel"
  ;;
appstream)
  command -v appstreamcli >/dev/null || fail "appstreamcli (appstream) is not installed"
  shopt -s nullglob
  metainfo=("$tmp"/root/usr/share/metainfo/*.metainfo.xml)
  ((${#metainfo[@]} == 1)) || fail "${#metainfo[@]} metainfo files in /usr/share/metainfo, not one"
  out=$(appstreamcli validate --no-net --no-color "${metainfo[0]}" 2>&1) || true
  echo "$out"
  grep -qE '^[EW]: ' <<<"$out" && fail "appstreamcli reports errors or warnings"
  grep -q 'Validation was successful' <<<"$out" || fail "appstreamcli did not validate"
  launchable=$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "${metainfo[0]}")
  entry=$tmp/root/usr/share/applications/$launchable
  [[ -f $entry ]] || fail "the launchable $launchable is not in the package"
  # The entry's own Exec line, the first: the actions' follow it.
  exec=$(sed -n '0,/^Exec=/s/^Exec=//p' "$entry")
  # The menu starts Exec through a user's PATH, which Debian's login.defs gives.
  path=$(sed -n 's/^ENV_PATH[[:space:]]*PATH=//p' /etc/login.defs 2>/dev/null)
  found=
  IFS=: read -ra dirs <<<"${path:-/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games}"
  for dir in "${dirs[@]}"; do
    [[ -x $tmp/root$dir/$exec ]] && found=$dir/$exec && break
  done
  [[ -n $found ]] || fail "the menu entry's Exec=$exec is not on a user's PATH in the package"
  echo "PASS: $(basename "${metainfo[0]}") validates; its launchable $launchable starts $found"
  ;;
readme)
  readme=$tmp/root/usr/share/doc/skarvel/README.md.gz
  [[ -f $readme ]] || fail "the package has no README.md.gz"
  text=$(gzip -dc "$readme")
  links=$(grep -oE '\]\([^)]*\)' <<<"$text" | grep -vE '^\]\(https?:' || true)
  [[ -z $links ]] || fail "the packaged README links to what the package lacks: $links"
  if grep -nE 'docs/|CONTRIBUTING|\.png' <<<"$text"; then fail "the packaged README names files the package lacks"; fi
  grep -q '^## Accessibility' <<<"$text" || fail "the packaged README has no Accessibility section"
  grep -q -- '--colour-blind' <<<"$text" || fail "the packaged README does not say how to turn on the colour-blind colours"
  echo "PASS: the packaged README is the players' own, with no link to a file the package lacks"
  ;;
desktop)
  command -v desktop-file-validate >/dev/null || fail "desktop-file-validate (desktop-file-utils) is not installed"
  entry=$tmp/root/usr/share/applications/skarvel.desktop
  [[ -f $entry ]] || fail "no menu entry in the package"
  out=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $out"
  [[ -z $out ]] || fail "desktop-file-validate: $out"
  grep -q '^Actions=colour-blind;$' "$entry" || fail "the menu entry offers no colour-blind action"
  while read -r line; do
    read -ra words <<<"${line#Exec=}"
    [[ ${words[0]} == skarvel && -x $tmp/root/usr/games/skarvel ]] || fail "$line starts no packaged game"
    # Each with --help: the packaged game accepts the line's options, and needs no display for it.
    env -u DISPLAY -u WAYLAND_DISPLAY "$tmp/root/usr/games/skarvel" "${words[@]:1}" --help >/dev/null ||
      fail "the packaged game does not take $line"
  done < <(grep '^Exec=' "$entry")
  echo "PASS: desktop-file-validate passes skarvel.desktop; its $(grep -c '^Exec=' "$entry") Exec lines start the game"
  ;;
*) fail "unknown check $check" ;;
esac
