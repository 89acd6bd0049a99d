# Thin wrapper over CMake: `make run` to play, `make test` for every test.
# Both install any missing Debian packages first (with sudo when not root).

BUILD      ?= build
ASAN_BUILD ?= build-asan
# The Debian package's own build: the shared C++ library, as Debian links it.
PACKAGE_BUILD ?= build-package
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
SUDO       := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

# rsvg-convert and zlib make the window's icon from data/skarvel.svg.
BUILD_PACKAGES := g++ cmake make pkg-config libsdl2-dev librsvg2-bin zlib1g-dev
# CPack reads the binary's libraries with file and dpkg-shlibdeps.
PACKAGE_PACKAGES := $(BUILD_PACKAGES) dpkg-dev file
# lintian, hardening-check (devscripts), appstreamcli and desktop-file-validate check the package.
# The key-to-picture bench presses keys through XTEST and times XDamage's reports.
TEST_PACKAGES  := $(PACKAGE_PACKAGES) googletest libgtest-dev libbenchmark-dev xvfb xdotool \
                  x11-utils x11-xkb-utils libx11-dev valgrind debootstrap weston openbox \
                  wmctrl xauth x11-xserver-utils lintian devscripts appstream desktop-file-utils \
                  libxtst-dev libxdamage-dev

# The browser build: build-web/ is the whole site, build-web-cmake its
# build tree; brotli writes each file's .br beside its .gz. The browser tests
# drive Debian's chromium, firefox-esr and WebKitGTK (webkit2gtk-driver's
# MiniBrowser, under Xvfb with openbox) with npm's playwright-core,
# puppeteer-core and selenium-webdriver (package.json), none of which
# downloads a browser or a driver of its own.
WEB_BUILD      ?= build-web
WEB_CMAKE      ?= build-web-cmake
WEB_PORT       ?= 8000
WEB_PACKAGES   := cmake make emscripten nodejs brotli librsvg2-bin
TEST_PACKAGES  += emscripten chromium firefox-esr webkit2gtk-driver nodejs brotli
# Debian's emscripten runs its JavaScript tools with the machine's node,
# which finds Debian's acorn only through NODE_PATH.
EMSCRIPTEN_ENV := env NODE_PATH=/usr/share/nodejs
# The Windows build is cross-compiled, zipped, and tested under Wine.
WINDOWS_BUILD    ?= build-windows
WINDOWS_PACKAGES := cmake make mingw-w64 zip
TEST_PACKAGES    += $(WINDOWS_PACKAGES) wine wine64 unzip icoutils

define install_missing
	@missing=$$(for p in $(1); do \
	    dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; \
	  done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing: $$missing"; \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get update -qq && \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $$missing; \
	fi
endef

.PHONY: run test test-suite test-asan build test-config test-build package bench bench-config bench-baseline deps test-deps package-deps
.PHONY: clean format dist bench-hardening bench-runs
.PHONY: bench-frames bench-present bench-process bench-fullscreen bench-latency
.PHONY: web serve-web test-web bench-web web-deps npm-deps audit-web

run: deps build
	./$(BUILD)/skarvel

# A play build: no test package looked for, warnings reported but not fatal.
# A tree that `make test` configured keeps its tests, and warnings stop being
# errors again.
build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSKARVEL_WERROR=OFF
	cmake --build $(BUILD) -j $(JOBS)

# The test build. The browser's and the Windows build's tests build only the
# helpers they take from it, so each also works on its own in a fresh clone.
test-config:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DSKARVEL_WERROR=ON \
	  -DSKARVEL_PACKAGE_BUILD=$(abspath $(PACKAGE_BUILD))

test-build: test-config
	cmake --build $(BUILD) -j $(JOBS)

bench-config:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DSKARVEL_BENCH=ON

# build-package/skarvel_<version>_amd64.deb; cpack's archive members take
# their modes from the umask, so one is set, as dpkg-buildpackage does.
package: package-deps
	cmake -S . -B $(PACKAGE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSKARVEL_STATIC_CXX=OFF
	cmake --build $(PACKAGE_BUILD) -j $(JOBS)
	cd $(PACKAGE_BUILD) && umask 022 && cpack -G DEB

# Every stage runs, also after one has failed, so that one run shows every
# failure; the status is 1 at the end if any stage failed, and they are named.
TEST_STAGES := test-suite test-asan test-web test-windows
test: test-deps test-build package
	@failed=""; \
	for stage in $(TEST_STAGES); do \
	  $(MAKE) --no-print-directory $$stage || failed="$$failed $$stage"; \
	done; \
	if [ -n "$$failed" ]; then echo "make test: failed:$$failed" >&2; exit 1; fi; \
	echo "make test: every stage passed ($(TEST_STAGES))"

# The normal build's whole suite: unit, window, package and install tests.
test-suite:
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The unit tests again under AddressSanitizer and UBSan.
test-asan:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DSKARVEL_SANITIZE=ON -DBUILD_TESTING=ON \
	  -DSKARVEL_WERROR=ON -DSKARVEL_WINDOW_TESTS=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS) --target skarvel_tests
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS) -L unit

# The idle game is set against the same game built from an earlier commit,
# idle beside it; without git (a source archive) that comparison is left out.
BASE_COMMIT ?= 5849f2c
BASE_BUILD  ?= build-base

# Every bench runs, also after one has failed, so that a whole run gives
# every verdict; the status is 1 at the end if any failed, and they are named.
BENCH_STAGES := bench-frames bench-present bench-process bench-fullscreen bench-latency bench-web bench-windows
bench: test-deps bench-config
	$(call install_missing,imagemagick)
	cmake --build $(BUILD) -j $(JOBS)
	@failed=""; \
	for stage in $(BENCH_STAGES); do \
	  $(MAKE) --no-print-directory $$stage || failed="$$failed $$stage"; \
	done; \
	if [ -n "$$failed" ]; then echo "make bench: failed:$$failed" >&2; exit 1; fi; \
	echo "make bench: every bench ran ($(BENCH_STAGES))"

bench-frames:
	./$(BUILD)/bench/skarvel_bench
bench-present:
	bench/present_bench.sh $(BUILD)
bench-process:
	if $(MAKE) --no-print-directory bench-baseline; then \
	  bench/process_cpu.sh $(BUILD) --baseline $(BASE_BUILD)/build; \
	else bench/process_cpu.sh $(BUILD); fi
bench-fullscreen:
	bench/fullscreen_cpu.sh $(BUILD)
bench-latency:
	bench/key_latency.sh $(BUILD)

# $(BASE_BUILD)/build/skarvel from $(BASE_COMMIT)'s tree, made again only
# when the commit asked for changes.
bench-baseline:
	@git rev-parse -q --verify '$(BASE_COMMIT)^{commit}' > /dev/null || \
	  { echo "no commit $(BASE_COMMIT) here: no baseline to compare the idle game with" >&2; exit 1; }
	@if [ "$$(cat $(BASE_BUILD)/commit 2> /dev/null)" != "$$(git rev-parse '$(BASE_COMMIT)^{commit}')" ]; then \
	  rm -rf $(BASE_BUILD) && mkdir -p $(BASE_BUILD)/src && \
	  git archive '$(BASE_COMMIT)' | tar -x -C $(BASE_BUILD)/src && \
	  git rev-parse '$(BASE_COMMIT)^{commit}' > $(BASE_BUILD)/commit; fi
	cmake -S $(BASE_BUILD)/src -B $(BASE_BUILD)/build -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
	cmake --build $(BASE_BUILD)/build -j $(JOBS) --target skarvel

deps:
	$(call install_missing,$(BUILD_PACKAGES))

package-deps:
	$(call install_missing,$(PACKAGE_PACKAGES))

test-deps:
	$(call install_missing,$(TEST_PACKAGES))

# --- The browser build ---

web: web-deps
	$(EMSCRIPTEN_ENV) emcmake cmake -S . -B $(WEB_CMAKE) -DCMAKE_BUILD_TYPE=Release \
	  -DSKARVEL_WEB_DIR=$(abspath $(WEB_BUILD))
	$(EMSCRIPTEN_ENV) cmake --build $(WEB_CMAKE) -j $(JOBS)

serve-web: web
	node tools/serve_web.mjs $(WEB_BUILD) $(WEB_PORT)

# The page in Chromium, Firefox and WebKitGTK side by side (one file each);
# what only Chromium can drive: its screen device pixel by device pixel, its
# touch, sites with stricter policies or odd addresses, the app installed,
# offline and updated; the local server
# against hostile requests; the site as built under umask 077.
test-web: test-deps test-config web npm-deps
	cmake --build $(BUILD) -j $(JOBS) --target web_ready_frame
	SKARVEL_WEB_DIR=$(WEB_BUILD) SKARVEL_READY_FRAME=$(BUILD)/tests/web/web_ready_frame \
	  node --test tests/web/page.test.mjs tests/web/colours.test.mjs tests/web/holders.test.mjs tests/web/turn.test.mjs \
	    tests/web/fill.test.mjs tests/web/loading.test.mjs tests/web/webapp.test.mjs tests/web/server.test.mjs \
	    tests/web/site_files.test.mjs \
	    tests/web/chromium.test.mjs tests/web/firefox.test.mjs tests/web/webkit.test.mjs

bench-web: test-deps web npm-deps
	node bench/web/frame_work.mjs $(WEB_BUILD)
	node bench/web/startup.mjs $(WEB_BUILD)
	node bench/web/repeat.mjs $(WEB_BUILD)
	node bench/web/key_latency.mjs $(WEB_BUILD)

web-deps:
	$(call install_missing,$(WEB_PACKAGES))

# Lighthouse's mobile audit of the page in Debian's chromium; its npm
# packages live in tools/audit/ of their own, as neither the tests nor the
# build need them. Not part of make test.
audit-web: test-deps web
	@[ tools/audit/node_modules/.package-lock.json -nt tools/audit/package-lock.json ] || \
	  (cd tools/audit && npm ci --no-audit --no-fund)
	node tools/audit/audit.mjs $(WEB_BUILD)

# A node from elsewhere than Debian may bring its own npm.
npm-deps:
	@command -v npm >/dev/null 2>&1 || { $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get update -qq && \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends npm; }
	@[ node_modules/.package-lock.json -nt package-lock.json ] || npm ci --no-audit --no-fund

format:
	clang-format -i game/*.cpp game/*.h kit/*.cpp kit/*.h kit/include/*.h tests/*.cpp tests/*.h \
	  tests/web/*.cpp tests/sdl/*.cpp tools/*.cpp tools/x11/*.cpp bench/*.cpp

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(PACKAGE_BUILD) $(PLAIN_BUILD) $(WINDOWS_BUILD) $(DIST) $(BASE_BUILD)
	rm -rf $(WEB_BUILD) $(WEB_CMAKE) $(RUNS_DIR) node_modules tools/audit/node_modules

# --- Windows: build-windows/skarvel.exe and skarvel-windows.zip ---
.PHONY: windows test-windows bench-windows

windows:
	$(call install_missing,$(WINDOWS_PACKAGES))
	cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)

# The exe under Wine, looked at with tools/x11's xprobe from $(BUILD).
test-windows: test-deps test-config windows
	cmake --build $(BUILD) -j $(JOBS) --target xprobe
	tests/win32/run.sh $(WINDOWS_BUILD) $(BUILD)/tools/x11/xprobe

# Beside the Linux build's game, in the same run.
bench-windows: test-deps bench-config windows
	cmake --build $(BUILD) -j $(JOBS) --target skarvel xprobe key_latency
	cmake --build $(WINDOWS_BUILD) -j $(JOBS) --target answer_win32
	bench/wine_cpu.sh $(WINDOWS_BUILD) $(BUILD)
	bench/wine_latency.sh $(WINDOWS_BUILD) $(BUILD)

# --- A release: dist/ holds what is published, with its checksums ---
DIST    ?= dist
VERSION := $(shell sed -n '/^project/s/.*VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

dist: package windows web
	rm -rf $(DIST)
	mkdir -p $(DIST)
	cp $(PACKAGE_BUILD)/skarvel_$(VERSION)_amd64.deb $(WINDOWS_BUILD)/skarvel-windows.zip \
	  $(WEB_CMAKE)/skarvel-web.zip $(DIST)/
	git archive --format=tar.gz --prefix=skarvel-$(VERSION)/ -o $(DIST)/skarvel-$(VERSION).tar.gz HEAD
	cd $(DIST) && sha256sum skarvel_$(VERSION)_amd64.deb skarvel-windows.zip skarvel-web.zip \
	  skarvel-$(VERSION).tar.gz >SHA256SUMS
	@ls -l $(DIST)

# What hardening costs a frame: against a build with SKARVEL_HARDEN=OFF.
PLAIN_BUILD ?= build-plain
bench-hardening: test-deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DSKARVEL_BENCH=ON
	cmake -S . -B $(PLAIN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSKARVEL_BENCH=ON -DSKARVEL_HARDEN=OFF
	cmake --build $(BUILD) -j $(JOBS) --target skarvel_bench
	cmake --build $(PLAIN_BUILD) -j $(JOBS) --target skarvel_bench
	bench/hardening_cost.sh $(BUILD) $(PLAIN_BUILD) 7

# RUNS whole `make bench` runs of the committed HEAD side by side, each in a
# clone of its own under $(RUNS_DIR), each the others' load; then every
# budget's verdict in every run, and whether they agree (status 1 if not).
RUNS     ?= 5
RUNS_DIR ?= build-runs
bench-runs:
	rm -rf $(RUNS_DIR) && mkdir -p $(RUNS_DIR)
	for i in $$(seq $(RUNS)); do git clone -q . $(RUNS_DIR)/$$i; done
	for i in $$(seq $(RUNS)); do \
	  ( $(MAKE) --no-print-directory -C $(RUNS_DIR)/$$i bench JOBS=$(JOBS) > $(RUNS_DIR)/$$i.log 2>&1; \
	    echo "run $$i ended with status $$?" >> $(RUNS_DIR)/$$i.log ) & \
	done; wait
	tail -n 1 $(RUNS_DIR)/*.log
	bench/verdicts.sh $$(seq -f '$(RUNS_DIR)/%g.log' $(RUNS))
