#!/bin/bash
# The README's first steps on a machine that has never seen the project: in a
# minimal Debian root (debootstrap, from the mirror this machine's apt uses),
# a player with sudo clones the project and runs `make run`. There is no
# display there, so the game's one-line "cannot open the game window" and
# status 1 show that the play build installed its packages, built and started.
# Then, as CI does, root clones the project there afresh, builds the tests
# and the package and runs the build's ctest: the first programs there to
# use each cache (fonts above all), and so where a wait too short for a
# first start shows. With SKARVEL_FRESH_ROOT_TESTS=all root runs the whole
# `make test` in their place, the browser's and Wine's first starts too, at
# about twice the cost. A second fresh root, which never had the build
# packages, installs the package made in the first and starts the game as
# its menu entry does.
# Usage: fresh_root_test.sh SOURCE_DIR
# Exits 77 (skipped) when it cannot run here: not root, no debootstrap, in a
# root this test made, or SKARVEL_SKIP_FRESH_ROOT=1.
set -euo pipefail

SKIP=77
src=$(cd "$1" && pwd)
skip() {
  echo "SKIP: $*"
  exit $SKIP
}
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

[[ ${SKARVEL_SKIP_FRESH_ROOT:-0} == 1 ]] && skip "SKARVEL_SKIP_FRESH_ROOT=1"
# The tests run in the root would otherwise make roots within roots.
marker=/etc/skarvel-fresh-root
[[ ! -e $marker ]] || skip "this is a root made by this test"
[[ $(id -u) == 0 ]] || skip "needs root, for debootstrap and chroot"
if ! command -v debootstrap >/dev/null; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap >/dev/null 2>&1 ||
    skip "debootstrap is missing and cannot be installed"
fi
# shellcheck source=/dev/null
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[[ -n $codename ]] || skip "cannot tell this system's release"

# The first http(s) mirror of the main archive that apt uses here.
mirror=$( {
  sed -n 's/^deb[[:space:]]\+\(\[[^]]*\][[:space:]]\+\)\?\(https\?:[^[:space:]]*\).*/\2/p' \
    /etc/apt/sources.list /etc/apt/sources.list.d/*.list
  sed -n 's/^URIs:[[:space:]]*\(https\?:[^[:space:]]*\).*/\1/p' /etc/apt/sources.list.d/*.sources
} 2>/dev/null | grep -v security | head -n 1 || true)
[[ -n $mirror ]] || skip "no mirror found in apt's sources"

# The minimal root is made once per release and mirror and kept between runs.
cache=${SKARVEL_FRESH_ROOT_CACHE:-/var/cache/skarvel-fresh-root}
base="$cache/$codename-minbase-$(echo "$mirror" | md5sum | cut -c1-8).tar"
mkdir -p "$cache"
exec 9>"$cache/lock"
flock 9
if [[ ! -s $base ]]; then
  echo "making a minimal $codename root from $mirror (kept in $cache)"
  made=$(mktemp -d "$cache/make.XXXXXX")
  debootstrap --variant=minbase --include=git,make,sudo,ca-certificates "$codename" \
    "$made/root" "$mirror" >"$made/log" 2>&1 || { tail -n 20 "$made/log"; fail "debootstrap failed"; }
  tar -C "$made/root" -cf "$base.part" . && mv "$base.part" "$base"
  rm -rf "$made"
fi
flock -u 9

work=$(mktemp -d /var/tmp/skarvel-fresh.XXXXXX)
mounts=()
cleanup() {
  local m
  for m in "${mounts[@]}"; do umount -l "$m" 2>/dev/null || true; done
  rm -rf --one-file-system "$work"
}
trap cleanup EXIT

# in_root ROOT CMD: runs CMD by a login shell in ROOT, with a clean environment.
in_root() {
  local root=$1
  shift
  env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root TERM=dumb chroot "$root" /bin/sh -c "$*"
}

# new_root NAME: sets root to a fresh copy of the minimal root, with this
# machine's apt sources, name service and trusted certificates (npm's too),
# /proc and /dev for the compilers, and a shared memory any user can use,
# for the browser.
new_root() {
  root="$work/$1"
  mkdir -p "$root"
  tar -C "$root" -xf "$base"
  : >"$root$marker"
  cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
  cp -a /etc/apt/sources.list* "$root/etc/apt/" 2>/dev/null || true
  cp -a /etc/apt/apt.conf.d/. "$root/etc/apt/apt.conf.d/" 2>/dev/null || true
  cp -a /usr/local/share/ca-certificates/. "$root/usr/local/share/ca-certificates/" 2>/dev/null || true
  [[ ! -e /etc/npmrc ]] || cp /etc/npmrc "$root/etc/npmrc"
  in_root "$root" "update-ca-certificates" >/dev/null 2>&1 || true
  mount -t proc proc "$root/proc" && mounts=("$root/proc" "${mounts[@]}")
  mount --bind /dev "$root/dev" && mounts=("$root/dev" "${mounts[@]}")
  mount -t tmpfs -o mode=1777 shm "$root/dev/shm" && mounts=("$root/dev/shm" "${mounts[@]}")
}

# check_no_display LABEL OUTPUT STATUS: the game started and gave its one line.
check_no_display() {
  local label=$1 out=$2 status=$3 lines
  lines=$(grep -c '^skarvel: cannot open the game window: no display' "$out" || true)
  [[ $lines == 1 ]] || { tail -n 30 "$out"; fail "$label: the game never started to give its no-display line"; }
  [[ $status != 0 ]] || fail "$label: exit status 0 without a display"
  echo "PASS: $label: $(grep '^skarvel: ' "$out")"
}

begin=$SECONDS
new_root play
# A player with sudo, as on a desktop: `make run` must ask for the packages itself.
in_root "$root" "useradd -m -s /bin/bash player && echo 'player ALL=(ALL) NOPASSWD: ALL' >/etc/sudoers.d/player"
git clone -q "$src" "$root/home/player/skarvel"
in_root "$root" "chown -R player:player /home/player/skarvel"
status=0
in_root "$root" "su - player -c 'cd skarvel && make run'" >"$work/play.log" 2>&1 || status=$?
grep -q '^Installing: ' "$work/play.log" || fail "make run installed nothing in a bare root"
check_no_display "make run in a fresh $codename root, as a player with sudo" "$work/play.log" "$status"
if grep -qiE 'gtest|googletest|benchmark' "$work/play.log"; then
  grep -iE 'gtest|googletest|benchmark' "$work/play.log" | head -n 5
  fail "the play build looked for a test package"
fi
echo "make run took $((SECONDS - begin)) s from a bare root"

begin=$SECONDS
if [[ ${SKARVEL_FRESH_ROOT_TESTS:-ctest} == all ]]; then
  steps="make test"
  what="make test"
else
  steps="make test-deps test-build package && cd build && ctest --output-on-failure -j \$(nproc)"
  what="the build's ctest and make package"
fi
git clone -q "$src" "$root/root/skarvel"
in_root "$root" "export SKARVEL_SKIP_FRESH_ROOT=1 && cd /root/skarvel && $steps" >"$work/test.log" 2>&1 ||
  { grep -E '^(FAIL|[0-9]+% tests passed)|Failed|Error' "$work/test.log" | tail -n 30
    tail -n 20 "$work/test.log"; fail "$what failed in the fresh root, run first there"; }
echo "PASS: $what in the fresh root, run first there, in $((SECONDS - begin)) s"
deb=$(ls "$root"/root/skarvel/build-package/skarvel_*_amd64.deb 2>/dev/null | head -n 1 || true)
[[ -n $deb ]] || { tail -n 20 "$work/test.log"; fail "$what made no .deb in the fresh root"; }
echo "PASS: $what made $(basename "$deb")"

begin=$SECONDS
new_root package
cp "$deb" "$root/tmp/"
in_root "$root" "apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
  --no-install-recommends /tmp/$(basename "$deb")" >"$work/install.log" 2>&1 ||
  { tail -n 20 "$work/install.log"; fail "apt-get could not install $(basename "$deb")"; }
for f in /usr/games/skarvel /usr/share/applications/skarvel.desktop \
  /usr/share/icons/hicolor/scalable/apps/skarvel.svg /usr/share/man/man6/skarvel.6.gz \
  /usr/share/doc/skarvel/copyright /usr/share/doc/skarvel/changelog.gz; do
  [[ -e $root$f ]] || fail "the package did not install $f"
done
# As the menu starts it: its Exec line, on the PATH a user logs in with.
# The entry's own Exec line, the first: the actions' follow it.
exec=$(sed -n '0,/^Exec=/s/^Exec=//p' "$root/usr/share/applications/skarvel.desktop")
path=$(sed -n 's/^ENV_PATH[[:space:]]*PATH=//p' "$root/etc/login.defs")
[[ -n $exec && -n $path ]] || fail "no Exec line in the menu entry, or no user PATH in login.defs"
status=0
in_root "$root" "PATH=$path $exec" >"$work/run.log" 2>&1 || status=$?
lines=$(wc -l <"$work/run.log")
[[ $lines == 1 ]] || { cat "$work/run.log"; fail "the packaged game printed $lines lines, not one"; }
[[ $status == 1 ]] || fail "the packaged game exited with $status, not 1"
check_no_display "the package installed by apt-get in a second fresh root" "$work/run.log" "$status"
echo "the package installed and ran in $((SECONDS - begin)) s"
