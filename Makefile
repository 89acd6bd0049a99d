# Thin wrapper over CMake: `make run` to play, `make test` for every test.
# Both install any missing Debian packages first (with sudo when not root).

BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
SUDO       := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

BUILD_PACKAGES := g++ cmake make pkg-config libsdl2-dev
TEST_PACKAGES  := $(BUILD_PACKAGES) googletest libgtest-dev libbenchmark-dev xvfb xdotool \
                  x11-utils x11-xkb-utils libx11-dev valgrind weston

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

.PHONY: run test build bench deps test-deps clean format

run: deps build
	./$(BUILD)/skarvel

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

test: test-deps build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DSKARVEL_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS) --target skarvel_tests
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS) -L unit

# The build type `build` ships: GCC 12 at -O3 stops on a false -Wrestrict in <string>.
bench: test-deps
	$(call install_missing,imagemagick)
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSKARVEL_BENCH=ON
	cmake --build $(BUILD) -j $(JOBS)
	./$(BUILD)/bench/skarvel_bench
	bench/present_bench.sh $(BUILD)
	bench/process_cpu.sh $(BUILD)

deps:
	$(call install_missing,$(BUILD_PACKAGES))

test-deps:
	$(call install_missing,$(TEST_PACKAGES))

format:
	clang-format -i game/*.cpp game/*.h kit/*.cpp kit/*.h tests/*.cpp tests/*.h

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
