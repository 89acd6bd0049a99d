# Thin wrapper over CMake: `make run` to play, `make test` for every test.
# Both install any missing Debian packages first (with sudo when not root).

BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
SUDO       := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

BUILD_PACKAGES := g++ cmake make pkg-config libsdl2-dev
PACKAGE_PACKAGES := $(BUILD_PACKAGES) dpkg-dev
TEST_PACKAGES  := $(PACKAGE_PACKAGES) googletest libgtest-dev libbenchmark-dev xvfb xdotool \
                  x11-utils x11-xkb-utils libx11-dev valgrind debootstrap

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

.PHONY: run test build test-build package bench deps test-deps package-deps clean format

run: deps build
	./$(BUILD)/skarvel

# A play build: no test package looked for, warnings reported but not fatal.
# A tree that `make test` configured keeps its tests and stays a play build too.
build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

test-build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DSKARVEL_WERROR=ON
	cmake --build $(BUILD) -j $(JOBS)

# build/skarvel_<version>_amd64.deb
package: package-deps build
	cd $(BUILD) && cpack -G DEB

test: test-deps test-build package
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DSKARVEL_SANITIZE=ON -DBUILD_TESTING=ON \
	  -DSKARVEL_WERROR=ON -DSKARVEL_WINDOW_TESTS=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS) --target skarvel_tests
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS) -L unit

bench: test-deps
	$(call install_missing,imagemagick)
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DSKARVEL_BENCH=ON
	cmake --build $(BUILD) -j $(JOBS)
	./$(BUILD)/bench/skarvel_bench
	bench/present_bench.sh $(BUILD)
	bench/process_cpu.sh $(BUILD)

deps:
	$(call install_missing,$(BUILD_PACKAGES))

package-deps:
	$(call install_missing,$(PACKAGE_PACKAGES))

test-deps:
	$(call install_missing,$(TEST_PACKAGES))

format:
	clang-format -i game/*.cpp game/*.h kit/*.cpp kit/*.h tests/*.cpp tests/*.h

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
