// The worst frame's game and drawing work against the cost of one present,
// both measured in this one process on the real host (run it under Xvfb with
// present_bench.sh). The budget: the work is at most a quarter of a present
// of the whole window. Since only the boxes a frame changed are presented, a
// nearly empty frame's present is far cheaper; it is printed beside.
//
// The worst frame is a flight with all four thrusters firing: 516 flames, the
// craft, and the HUD with best time, flight time and countdown. Presents are
// Flips of changed frames, each proven real by counting SDL's presents.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "game.h"
#include "internal.h"
#include "kit.h"

namespace {

using PresentFn = void (*)(SDL_Renderer*);
long presents = 0;
int64_t presentNs = 0;  // spent inside SDL's present: the upload to the X server

}  // namespace

// The host's presents land here before SDL's own: the kit is linked in
// statically, so these definitions win over the shared library's. The host
// presents through the window's surface, or through a renderer.
template <typename F>
F Real(const char* name) {
  F real = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
  if (!real) {
    std::fprintf(stderr, "present_bench: %s not found: %s\n", name, dlerror());
    std::abort();
  }
  return real;
}

template <typename F, typename... Args>
auto Timed(F real, Args... args) {
  const auto start = std::chrono::steady_clock::now();
  auto result = real(args...);
  presentNs += std::chrono::nanoseconds(std::chrono::steady_clock::now() - start).count();
  ++presents;
  return result;
}

extern "C" void SDL_RenderPresent(SDL_Renderer* renderer) {
  static const PresentFn real = Real<PresentFn>("SDL_RenderPresent");
  Timed([&](SDL_Renderer* r) { return real(r), 0; }, renderer);
}

extern "C" int SDL_UpdateWindowSurface(SDL_Window* window) {
  static const auto real = Real<int (*)(SDL_Window*)>("SDL_UpdateWindowSurface");
  return Timed(real, window);
}

extern "C" int SDL_UpdateWindowSurfaceRects(SDL_Window* window, const SDL_Rect* rects, int n) {
  static const auto real =
      Real<int (*)(SDL_Window*, const SDL_Rect*, int)>("SDL_UpdateWindowSurfaceRects");
  return Timed(real, window, rects, n);
}

namespace {

constexpr const char* WORK_NAME = "BM_WorstFrameWork";
constexpr const char* PRESENT_NAME = "BM_FlipNearlyEmpty";
constexpr const char* FULL_PRESENT_NAME = "BM_FlipWorstFrame";
constexpr const char* WHOLE_PRESENT_NAME = "BM_FlipWholeWindow";
constexpr const char* CLEAR_NAME = "BM_CanvasClear";
constexpr double BUDGET = 0.25;  // of a present of the whole window

// 3.5 s into a flight the countdown to the 5 s rule change is showing.
constexpr int32_t FLIGHT_MS = 3500;
constexpr int32_t BEST_MS = 83400;  // "your best: 1:23.4"
constexpr double FLAME_SPEED = 2;
// Four thrusters each throw one flame a frame, and a flame is drawn in
// FLAME_LIFE + 1 frames: this many are drawn, one fewer round survives.
constexpr size_t FLAMES_DRAWN = NUM_KEYS * (FLAME_LIFE + 1);
constexpr size_t FLAMES_KEPT = NUM_KEYS * FLAME_LIFE;

// Keeps the flight 3.5 s old however long the benchmark runs, so the
// countdown stays up and no rule ever changes.
void HoldClock() {
  game.startTime = kit::ClockAdd(kit::Millisecs(), -FLIGHT_MS);
  game.nextChange = kit::ClockAdd(game.startTime, RULE_PERIOD_MS);
}

bool CountdownShowing() {
  const int32_t remaining = kit::ClockDiff(game.nextChange, kit::Millisecs());
  return remaining >= 0 && remaining < COUNTDOWN_MS;
}

// A hovering craft whose four thrusters have fired for longer than a flame
// lives: each ray holds one flame of every age but the newest, placed where
// it would have flown to, so the first frame already looks like the rest.
void SetUpFlight() {
  ResetFlight();
  game.gameState = STATE_PLAYING;
  game.gravity = 0;
  game.bestTime = BEST_MS;
  game.pendingTicks = 1;
  game.messageUntil = kit::ClockAdd(kit::Millisecs(), -1);
  game.flameList.clear();
  for (int life = 0; life < FLAME_LIFE; ++life) {
    const double reach = CRAFT_RADIUS + FLAME_SPEED * (FLAME_LIFE - life);
    for (int slot = 0; slot < NUM_KEYS; ++slot) {
      const double a = game.craftAngle + 90 * slot;
      const double cx = kit::CosDeg(a), cy = kit::SinDeg(a);
      TFlame()
          .Init(game.craftX + cx * reach, game.craftY + cy * reach, cx * FLAME_SPEED,
                cy * FLAME_SPEED)
          .life = life;
    }
  }
  HoldClock();
}

// No key can be held on a window nobody types into, so the four flames the
// held thrusters would throw in StepCraft are thrown here, by the same call.
void ThrowFlames() {
  for (int slot = 0; slot < NUM_KEYS; ++slot) EmitFlame(game.craftAngle + 90 * slot);
}

// One playing frame as RunFrame draws it, without the wait and the present;
// the drawing calls are only recorded. Holding the clock is one clock read.
void DrawWorstFrame() {
  HoldClock();
  kit::Cls();
  UpdatePlaying();
  ThrowFlames();
  TFlame::DrawAll();
  DrawCraft();
  DrawHud();
}

bool WorstFrameSteady() {
  return game.gameState == STATE_PLAYING && game.flameList.size() == FLAMES_KEPT &&
         CountdownShowing() && game.bestTime == BEST_MS;
}

// A dot that moves one pixel every frame, so no two frames in a row are the
// same and Flip never skips one as already shown.
void DrawMarker() {
  static int step = 0;
  step = (step + 1) % 700;
  kit::SetColor(255, 255, 255);
  kit::DrawOval(50 + step, 10, 3, 3);
}

constexpr const char* IN_SDL_PRESENT = "in_SDL_present_us";

void CheckPresents(benchmark::State& state, long before, long expected) {
  if (expected > 0)
    state.counters[IN_SDL_PRESENT] = benchmark::Counter(static_cast<double>(presentNs) / 1000,
                                                        benchmark::Counter::kAvgIterations);
  if (presents - before != expected)
    state.SkipWithError(("presented " + std::to_string(presents - before) + " times, not " +
                         std::to_string(expected))
                            .c_str());
}

// The game and drawing work of the worst frame: rasterised into the kit's
// own canvas, which reading one pixel forces.
void BM_WorstFrameWork(benchmark::State& state) {
  SetUpFlight();
  DrawWorstFrame();  // one frame in, the flame list holds its steady count
  if (!WorstFrameSteady()) return state.SkipWithError("not the worst playing frame");
  const long before = presents;
  for (auto _ : state) {
    DrawWorstFrame();
    benchmark::DoNotOptimize(kit::detail::CanvasPixel(0, 0));
    benchmark::ClobberMemory();
  }
  if (!WorstFrameSteady()) return state.SkipWithError("the frame drifted");
  CheckPresents(state, before, 0);
  state.counters["flames_drawn"] = static_cast<double>(FLAMES_DRAWN);
}

// Clearing the whole canvas, which every present does to the window's frame
// too: counted with the present, not twice.
void BM_CanvasClear(benchmark::State& state) {
  for (auto _ : state) {
    kit::Cls();
    benchmark::DoNotOptimize(kit::detail::CanvasPixel(0, 0));
    benchmark::ClobberMemory();
  }
}

// Flip of the worst frame: clearing the window's frame, rasterising the
// frame into it, the upload, the render copy and the present. The flames
// have moved and the marker too, so every frame differs from the last.
void BM_FlipWorstFrame(benchmark::State& state) {
  SetUpFlight();
  DrawWorstFrame();
  const long before = presents;
  presentNs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    DrawWorstFrame();
    DrawMarker();
    state.ResumeTiming();
    kit::Flip(0);
  }
  if (!WorstFrameSteady()) return state.SkipWithError("the frame drifted");
  CheckPresents(state, before, static_cast<long>(state.iterations()));
}

// Flip of a frame holding only the moving marker: next to nothing to
// rasterise, so this is the clear, upload, render copy and present. The
// three drawing calls cost nanoseconds against hundreds of microseconds, so
// they stay timed rather than pay for pausing the timer.
void BM_FlipNearlyEmpty(benchmark::State& state) {
  const long before = presents;
  presentNs = 0;
  for (auto _ : state) {
    kit::Cls();
    DrawMarker();
    kit::Flip(0);
  }
  CheckPresents(state, before, static_cast<long>(state.iterations()));
}

// Flip of a frame that changes every pixel of the window: one oval larger
// than the canvas, in another colour each frame, so the whole window is
// filled, uploaded and presented, as every present was before only the
// changed boxes went up.
void BM_FlipWholeWindow(benchmark::State& state) {
  const long before = presents;
  presentNs = 0;
  static int shade = 0;  // across repetitions too: no frame repeats the last
  for (auto _ : state) {
    kit::Cls();
    shade = 64 - shade;
    kit::SetColor(shade, shade, shade);
    kit::DrawOval(-600, -500, 2000, 1600);
    kit::Flip(0);
  }
  CheckPresents(state, before, static_cast<long>(state.iterations()));
}

// Wall-clock time: the present waits for Xvfb, whose work is not this
// process's CPU time.
BENCHMARK(BM_CanvasClear)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_WorstFrameWork)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_FlipNearlyEmpty)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_FlipWorstFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_FlipWholeWindow)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Passes the aggregates to the console (every run, when there are no
// repetitions), keeping each benchmark's median and each repetition's time
// (ns) for the verdict.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  explicit MedianReporter(OutputOptions options) : ConsoleReporter(options) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    std::vector<Run> shown;
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate || run.repetitions <= 1) shown.push_back(run);
      if (run.error_occurred) {
        errors_ = true;
        continue;
      }
      if (run.run_type == Run::RT_Iteration && run.repetitions > 1)
        repetitions_[run.run_name.function_name].push_back(Nanoseconds(run));
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      if (!median && !single) continue;
      auto counter = run.counters.find(IN_SDL_PRESENT);
      if (counter != run.counters.end())
        inPresent_[run.run_name.function_name] = counter->second.value * 1000;
      medians_[run.run_name.function_name] = Nanoseconds(run);
    }
    ConsoleReporter::ReportRuns(shown);
  }

  bool errors() const { return errors_; }

  // 0 when the benchmark has no median.
  double Median(const char* name) const { return Find(medians_, name); }
  double InPresent(const char* name) const { return Find(inPresent_, name); }
  // Each repetition's time in the order they ran; empty without repetitions.
  std::vector<double> Repetitions(const char* name) const {
    auto it = repetitions_.find(name);
    return it == repetitions_.end() ? std::vector<double>{} : it->second;
  }

 private:
  static double Nanoseconds(const Run& run) {
    return run.GetAdjustedRealTime() * benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond) /
           benchmark::GetTimeUnitMultiplier(run.time_unit);
  }

  static double Find(const std::map<std::string, double>& m, const char* name) {
    auto it = m.find(name);
    return it == m.end() ? 0 : it->second;
  }

  std::map<std::string, double> medians_;    // ns per iteration
  std::map<std::string, double> inPresent_;  // ns per iteration in SDL_RenderPresent
  std::map<std::string, std::vector<double>> repetitions_;
  bool errors_ = false;
};

// The work of each repetition against the present named, repetition by
// repetition, for present_bench.sh's verdict; empty without repetitions.
std::vector<double> PairedRatios(const MedianReporter& reporter, const char* present) {
  const std::vector<double> clear = reporter.Repetitions(CLEAR_NAME);
  const std::vector<double> work = reporter.Repetitions(WORK_NAME);
  const std::vector<double> shown = reporter.Repetitions(present);
  std::vector<double> ratios;
  for (size_t i = 0; i < clear.size() && i < work.size() && i < shown.size(); ++i)
    if (shown[i] > 0) ratios.push_back((work[i] - clear[i]) / shown[i]);
  return ratios;
}

void PrintRatios(const char* label, const std::vector<double>& ratios) {
  std::printf("%s", label);
  for (double r : ratios) std::printf(" %.4f", r);
  std::printf("\n");
}

// Returns the exit status: 1 when a figure the verdict needs is missing.
// The verdict itself is present_bench.sh's, from the paired ratios.
int PrintFigures(const MedianReporter& reporter) {
  // The present clears the window's frame itself; the work is what the
  // worst frame adds on top of that clear.
  const double clear = reporter.Median(CLEAR_NAME);
  const double work = reporter.Median(WORK_NAME) - clear;
  const double present = reporter.Median(PRESENT_NAME);
  const double fullPresent = reporter.Median(FULL_PRESENT_NAME);
  const double wholePresent = reporter.Median(WHOLE_PRESENT_NAME);
  std::printf("\nMedian wall-clock time, one run, %ld presents counted:\n", presents);
  std::printf("  clearing the canvas                  %9.2f us  (part of every present)\n",
              clear / 1000);
  std::printf("  worst frame's game and drawing work  %9.2f us  (beyond the clear)\n", work / 1000);
  std::printf("  Flip, every pixel changed            %9.2f us  (one present of the window)\n",
              wholePresent / 1000);
  std::printf("  Flip, nearly empty changed frame     %9.2f us  (one present of a few boxes)\n",
              present / 1000);
  std::printf("  Flip, worst frame                    %9.2f us\n", fullPresent / 1000);
  std::printf("  of each Flip, in SDL_RenderPresent: %.2f us, %.2f us and %.2f us\n",
              reporter.InPresent(WHOLE_PRESENT_NAME) / 1000,
              reporter.InPresent(PRESENT_NAME) / 1000,
              reporter.InPresent(FULL_PRESENT_NAME) / 1000);
  if (clear <= 0 || work <= 0 || present <= 0 || wholePresent <= 0) {
    std::printf("no verdict: a median is missing\n");
    return 1;
  }
  std::printf(
      "  %.0f frames per second of game and drawing work (budget >= %.0f at this present)\n",
      1e9 / work, 1e9 / (BUDGET * wholePresent));
  if (fullPresent > 0) std::printf("  work / Flip of the worst frame = %.3f\n", work / fullPresent);
  PrintRatios("work / whole present, by repetition:", PairedRatios(reporter, WHOLE_PRESENT_NAME));
  PrintRatios("work / nearly empty present, by repetition:", PairedRatios(reporter, PRESENT_NAME));
  return reporter.errors() ? 1 : 0;
}

bool Given(int argc, char** argv, const char* flag) {
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0) return true;
  return false;
}

// Shows a few changed frames and takes the window's opening events, so the
// first timed present is not the window's first.
void SettleWindow() {
  for (int i = 0; i < 20; ++i) {
    kit::Cls();
    DrawMarker();
    kit::Flip(0);
    if (kit::AppTerminate()) std::exit(1);
    SDL_Delay(10);
  }
}

}  // namespace

// 31 repetitions for the medians and the paired ratios, interleaved at
// random so a slow spell of the machine is shared out rather than landing on
// one benchmark.
int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  std::string repetitions = "--benchmark_repetitions=31";
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  if (!Given(argc, argv, "--benchmark_repetitions")) args.push_back(repetitions.data());
  if (!Given(argc, argv, "--benchmark_enable_random_interleaving"))
    args.push_back(interleave.data());
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;

  StartUp();  // the real window, titled Skarvel
  SettleWindow();

  const bool colour = isatty(fileno(stdout)) && !Given(argc, argv, "--benchmark_color=false");
  MedianReporter reporter(colour ? benchmark::ConsoleReporter::OO_Defaults
                                 : benchmark::ConsoleReporter::OO_Tabular);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const int status = PrintFigures(reporter);
  benchmark::Shutdown();
  if (status == 0) kit::End();  // closes the window; always status 0
  return status;
}
