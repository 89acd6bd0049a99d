// What one frame of drawing costs on the headless host, next to the floor of
// clearing the canvas. Each scene is reached by playing the real game loop,
// then the clock is left still so every iteration draws the same picture:
// the frame's parts are called directly because RunFrame would move the
// virtual clock (rule changes, a falling craft) and copy the frame twice
// into the headless "window", which is not the game's drawing work.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "driver.h"
#include "game.h"
#include "kit.h"
#include "testing.h"

namespace {

constexpr const char* FLOOR_NAME = "BM_Cls";

// Runs frames until the flight is this many ms old.
void FlyUntil(int32_t elapsedMs) {
  while (game.gameState == STATE_PLAYING && game.elapsed < elapsedMs) driver::Frame();
}

void Tap(int key) {
  driver::Tap(driver::Now() + 1, key, 2);
}

void FreshGame() {
  driver::FreshGame(100000);
  driver::Frame();  // the reset frame: the ready screen from here on
}

// Drawing calls are recorded and rasterised when the pixels are needed;
// reading one pixel makes the frame's rasterising happen inside the timing.
void Rasterise() {
  benchmark::DoNotOptimize(kit::testing::PixelAt(0, 0));
}

// One playing frame as RunFrame draws it, without the wait and the present.
void PlayingFrame() {
  kit::Cls();
  UpdatePlaying();
  TFlame::DrawAll();
  DrawCraft();
  DrawHud();
  Rasterise();
}

void ReadyFrame() {
  kit::Cls();
  UpdateReady();
  TFlame::DrawAll();
  DrawCraft();
  DrawHud();
}

// The countdown shows from 3.0 s of a flight; 3.5 s sits well inside it.
constexpr int32_t COUNTDOWN_AT_MS = 3500;

bool CountdownShowing() {
  int32_t remaining = kit::ClockDiff(game.nextChange, kit::Millisecs());
  return remaining >= 0 && remaining < COUNTDOWN_MS;
}

void BM_Cls(benchmark::State& state) {
  FreshGame();
  for (auto _ : state) {
    kit::Cls();
    benchmark::DoNotOptimize(kit::testing::PixelAt(0, 0));
    benchmark::ClobberMemory();
  }
}

void BM_ReadyScreen(benchmark::State& state) {
  FreshGame();
  if (game.gameState != STATE_READY) return state.SkipWithError("not at the ready screen");
  for (auto _ : state) {
    ReadyFrame();
    Rasterise();
    benchmark::ClobberMemory();
  }
  if (game.gameState != STATE_READY) state.SkipWithError("left the ready screen");
}

// The ready screen as the idle game runs it: drawn like the last frame
// shown, so Flip neither rasterises nor presents.
void BM_ReadyScreenIdle(benchmark::State& state) {
  FreshGame();
  ReadyFrame();
  kit::Flip(0);
  const int before = kit::testing::PresentCount();
  for (auto _ : state) {
    ReadyFrame();
    kit::Flip(0);
    benchmark::ClobberMemory();
  }
  if (kit::testing::PresentCount() != before) state.SkipWithError("an unchanged frame presented");
}

void BM_PlayingHud(benchmark::State& state) {
  FreshGame();
  // A first flight falls out and sets the best time.
  Tap('D');
  driver::FramesUntil(STATE_PLAYING, 5);
  driver::FramesUntil(STATE_READY, 1000);
  Tap('D');
  driver::FramesUntil(STATE_PLAYING, 5);
  game.gravity = 0;  // the craft stays put, no key held: no flames
  FlyUntil(COUNTDOWN_AT_MS);
  if (game.gameState != STATE_PLAYING || game.bestTime <= 0 || !CountdownShowing() ||
      !game.flameList.empty())
    return state.SkipWithError("not a playing frame with every text");
  for (auto _ : state) {
    PlayingFrame();
    benchmark::ClobberMemory();
  }
  if (game.gameState != STATE_PLAYING) state.SkipWithError("the flight ended");
}

void BM_PlayingFlames(benchmark::State& state) {
  FreshGame();
  Tap('D');
  driver::FramesUntil(STATE_PLAYING, 5);
  game.gravity = 0;  // all four held cancel out: the craft hovers
  const int64_t now = driver::Now();
  for (int key : game.keyCodes) driver::Press(now + 1, key);
  FlyUntil(COUNTDOWN_AT_MS);
  // Each frame throws four flames that live 129 frames: 516 drawn, 512 kept.
  constexpr size_t STEADY = 4 * FLAME_LIFE;
  if (game.gameState != STATE_PLAYING || game.flameList.size() != STEADY || !CountdownShowing())
    return state.SkipWithError("not the steady flame count");
  for (auto _ : state) {
    PlayingFrame();
    benchmark::ClobberMemory();
  }
  if (game.gameState != STATE_PLAYING || game.flameList.size() != STEADY)
    state.SkipWithError("the flame count drifted");
  state.counters["flames_drawn"] = static_cast<double>(game.flameList.size() + 4);
}

// What an unchanged frame adds on top of drawing: Flip's compare with the
// frame last shown, the whole of it when nothing differs.
void BM_FlipUnchanged(benchmark::State& state) {
  FreshGame();
  kit::Flip(0);
  const int before = kit::testing::PresentCount();
  for (auto _ : state) {
    kit::Flip(0);
    benchmark::ClobberMemory();
  }
  if (kit::testing::PresentCount() != before) state.SkipWithError("an unchanged frame presented");
}

// Registered in this order, so the floor runs first.
BENCHMARK(BM_Cls);
BENCHMARK(BM_ReadyScreen);
BENCHMARK(BM_ReadyScreenIdle);
BENCHMARK(BM_PlayingHud);
BENCHMARK(BM_PlayingFlames);
BENCHMARK(BM_FlipUnchanged);

// Passes everything to the console and keeps each benchmark's median for the
// closing summary.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  explicit SummaryReporter(OutputOptions options) : ConsoleReporter(options) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const std::string name = run.run_name.function_name;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
        medians_[name] = run.GetAdjustedRealTime() * Scale(run.time_unit);
      else if (run.run_type == Run::RT_Iteration && run.repetitions <= 1)
        medians_[name] = run.GetAdjustedRealTime() * Scale(run.time_unit);
      if (order_.empty() || order_.back() != name) order_.push_back(name);
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void PrintSummary() const {
    auto floor = medians_.find(FLOOR_NAME);
    std::printf("\nMedian real time per frame, and as a multiple of clearing the canvas:\n");
    for (const std::string& name : order_) {
      auto it = medians_.find(name);
      if (it == medians_.end()) continue;
      std::printf("  %-18s %10.2f us", name.c_str(), it->second / 1000);
      if (floor != medians_.end() && floor->second > 0)
        std::printf("  %7.2fx floor", it->second / floor->second);
      std::printf("\n");
    }
  }

 private:
  static double Scale(benchmark::TimeUnit unit) {
    switch (unit) {
      case benchmark::kSecond:
        return 1e9;
      case benchmark::kMillisecond:
        return 1e6;
      case benchmark::kMicrosecond:
        return 1e3;
      default:
        return 1;
    }
  }

  std::map<std::string, double> medians_;  // ns
  std::vector<std::string> order_;
};

bool Given(int argc, char** argv, const char* flag) {
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0) return true;
  return false;
}

}  // namespace

// Medians need repetitions; nine unless the command line asks otherwise.
int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  std::string repetitions = "--benchmark_repetitions=9";
  std::string aggregates = "--benchmark_report_aggregates_only=true";
  if (!Given(argc, argv, "--benchmark_repetitions")) {
    args.push_back(repetitions.data());
    if (!Given(argc, argv, "--benchmark_report_aggregates_only")) args.push_back(aggregates.data());
  }
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  // Colour only on a terminal, as the library's own reporter does.
  const bool colour = isatty(fileno(stdout)) && !Given(argc, argv, "--benchmark_color=false");
  SummaryReporter reporter(colour ? benchmark::ConsoleReporter::OO_Defaults
                                  : benchmark::ConsoleReporter::OO_Tabular);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintSummary();
  benchmark::Shutdown();
  return 0;
}
