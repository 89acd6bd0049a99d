// What a frame costs beyond its pixels: the first frame is on screen before
// the first wait, and a frame that repeats the last one shown, as the idle
// game's do fifty times a second, takes nothing from the heap.
#include <atomic>
#include <cstdlib>
#include <new>

#include "scenario.h"

namespace {
std::atomic<long> allocations{0};
}  // namespace

// Every allocation of the test program is counted; only these tests read it.
void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace {

using SteadyFrame = Scenario;

using driver::PixelsDifferingFromCanvas;

TEST_F(SteadyFrame, TheFirstFrameIsShownBeforeTheFirstWaitAndOnlyOnce) {
  Frames(1);
  EXPECT_EQ(kit::testing::PresentCount(), 1) << "the frame's own present finds it shown";
  EXPECT_EQ(kit::testing::LastPresentMs(), 0) << "shown before the wait, not a tick later";
  EXPECT_EQ(Now(), 20) << "the wait itself is unchanged";
  EXPECT_EQ(PixelsDifferingFromCanvas(), 0);
  EXPECT_EQ(Count(WHITE, 390, 290, 410, 310), 400) << "the craft, reset in the first frame";
  // The second frame too goes up as its wait begins, a tick after the first.
  Frames(1);
  EXPECT_EQ(kit::testing::PresentCount(), 2);
  EXPECT_EQ(kit::testing::LastPresentMs(), 20);
  EXPECT_GT(Count(WHITE, 216, 242, 584, 260), 300) << "the prompt";
}

TEST_F(SteadyFrame, TheIdlePromptTakesNothingFromTheHeap) {
  struct Case {
    const char* name;
    bool flown;  // a flight before: the best time is on screen
  } cases[] = {{"fresh game", false}, {"after a flight", true}};
  for (const Case& c : cases) {
    Start();
    if (c.flown) {
      StartFlight();
      FramesUntil(STATE_READY, 1000);
      Frames(2 * (FLAME_LIFE + 1));  // until the last flame is gone
      ASSERT_TRUE(game.flameList.empty()) << c.name;
      ASSERT_GT(Count(GREY, 200, 20, 600, 60), 50) << c.name << ": the best time is shown";
    } else {
      Frames(3);
    }
    const int presents = kit::testing::PresentCount();
    const long before = allocations.load();
    Frames(50);
    EXPECT_EQ(allocations.load() - before, 0) << c.name;
    EXPECT_EQ(kit::testing::PresentCount(), presents) << c.name << ": the same frame throughout";
    EXPECT_EQ(game.gameState, STATE_READY) << c.name;
  }
}

}  // namespace
