# Every build option and cache variable, with its default and one line of
# help; CONTRIBUTING.md and docs/packaging.md say when to set each.
# Set with -DNAME=value; `cmake -LH BUILD` lists them with their values.

# --- What is built ---
# A play build looks for no test package; `make test` turns this on.
option(BUILD_TESTING "Build the tests (needs GoogleTest)" OFF)
option(SKARVEL_BENCH "Build the benchmarks (needs Google Benchmark)" OFF)
option(SKARVEL_WINDOW_TESTS "Run the real-window tests (need Xvfb, xdotool, setxkbmap, xev)" ON)

# --- How it is compiled ---
option(SKARVEL_SANITIZE "Build with AddressSanitizer and UBSan" OFF)
# Off for players: a newer compiler's new warning must not cost them the game.
option(SKARVEL_WERROR "Stop the build on any warning" OFF)
# What Debian's dpkg-buildflags gives with hardening=+all.
option(SKARVEL_HARDEN "Harden the program: stack protector, fortified calls, PIE, read-only relocations"
       ON)
# Linked in, the C++ library costs no resident memory for the parts the game
# never calls; a distribution links the shared one, for its security updates.
option(SKARVEL_STATIC_CXX "Link the C++ and GCC run-time libraries statically" ON)

# --- Where things go, and what the package says ---
# Debian's games go to /usr/games.
set(SKARVEL_INSTALL_GAMESDIR games CACHE STRING "Where the game is installed, under the prefix")
set(SKARVEL_MAINTAINER "The Skarvel developers <maintainers@users.noreply.c-seed-dfa7defb.example>"
    CACHE STRING "The package's Maintainer field: a name and a contact address")
# A fork that ships under its own name gives its own reverse-DNS id here.
set(SKARVEL_APP_ID io.github.skarvel.skarvel CACHE STRING "The AppStream component id")
set(SKARVEL_HOMEPAGE "" CACHE STRING "The project's web page, if any: AppStream url and Homepage field")
set(SKARVEL_WEB_DIR ${CMAKE_BINARY_DIR}/site CACHE PATH "Browser build: where the site goes")
set(SKARVEL_PACKAGE_BUILD ${PROJECT_SOURCE_DIR}/build-package
    CACHE PATH "Tests: the package build tree whose .deb the package tests check")
