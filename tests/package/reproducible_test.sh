#!/bin/bash
# Two builds of the package in different folders, at different times, give
# the same bytes: the package build tree is configured again in a new folder
# with the same options, built, packaged and compared with the first .deb.
# The Windows zip's and the web zip's packing is the same script, run here on
# one set of files twice, a second apart.
# Usage: reproducible_test.sh SOURCE_DIR PACKAGE_BUILD_DIR
set -euo pipefail
src=$(cd "${1:?usage: reproducible_test.sh SOURCE_DIR PACKAGE_BUILD_DIR}" && pwd)
build=$(cd "${2:?usage: reproducible_test.sh SOURCE_DIR PACKAGE_BUILD_DIR}" && pwd)
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
deb=$(ls "$build"/skarvel_*_amd64.deb 2>/dev/null | head -n 1 || true)
[[ -n $deb ]] || fail "no package in $build: run make package first"
tmp=$(mktemp -d /var/tmp/skarvel-again.XXXXXX)
trap 'rm -rf "$tmp"' EXIT

# The first tree's own choices, read from its cache.
options=()
while IFS= read -r line; do options+=("-D$line"); done < <(
  grep -E '^(CMAKE_BUILD_TYPE|SKARVEL_[A-Z_]+):' "$build/CMakeCache.txt" | grep -v ':INTERNAL=')
cmake -S "$src" -B "$tmp/elsewhere" "${options[@]}" >"$tmp/log" 2>&1 ||
  { tail -n 20 "$tmp/log"; fail "cannot configure a second package build"; }
cmake --build "$tmp/elsewhere" -j "$(nproc)" >>"$tmp/log" 2>&1 ||
  { tail -n 20 "$tmp/log"; fail "the second package build failed"; }
(cd "$tmp/elsewhere" && umask 022 && cpack -G DEB) >>"$tmp/log" 2>&1 ||
  { tail -n 20 "$tmp/log"; fail "cpack failed in the second build"; }
again=$tmp/elsewhere/$(basename "$deb")
if ! cmp "$deb" "$again"; then
  command -v diffoscope >/dev/null && diffoscope --text - "$deb" "$again" | head -n 60
  fail "two builds of $(basename "$deb") differ"
fi
echo "PASS: $(basename "$deb") built again in $tmp/elsewhere is the same, byte for byte"

mkdir -p "$tmp/files"
cp "$src/LICENSE" "$tmp/files/LICENSE.txt"
cp "$deb" "$tmp/files/a.bin"
cp "$src/data/skarvel.svg" "$tmp/files/b.svg"
zip_twice() {
  cmake -DFOLDER="$tmp/files" -DZIP_FILE="$1" -DEPOCH=1700000000 -DZIP="$(command -v zip)" \
    -P "$src/cmake/zip_folder.cmake"
}
zip_twice "$tmp/1.zip"
# A later time, and other permissions: neither may reach the zip.
touch "$tmp/files"/* && chmod 600 "$tmp/files/b.svg"
TZ=America/New_York zip_twice "$tmp/2.zip"
cmp "$tmp/1.zip" "$tmp/2.zip" || fail "the same files zipped twice differ"
echo "PASS: the same files zipped twice give the same zip"
