// Trigonometry in degrees, the random generator and the few string helpers
// the game needs. The generator is xoshiro256** seeded through splitmix64:
// fast, well distributed, and the same sequence on every machine for a seed.
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

#include "internal.h"
#include "kit.h"

namespace kit {
namespace {

struct Numbers {
  uint64_t state[4] = {};
  detail::IntSource intSource = detail::GeneratorInt;
};

Numbers numbers;

// The last few answers of one of the functions below, by the bits of the
// degrees asked: a frame turns the same four angles as the last one did, and
// the answer it remembers spares it libm's code and tables, cold after a sleep.
struct Remembered {
  static constexpr int SIZE = 4;
  uint64_t degrees[SIZE];
  double value[SIZE];
  bool known[SIZE];
  int next;
  int after;  // the slot after the last one asked for: a frame asks in the same order
};

Remembered sines, cosines;

template <double (*F)(double)>
[[gnu::hot]] double Recall(Remembered& r, double degrees) {
  uint64_t bits = 0;
  std::memcpy(&bits, &degrees, sizeof bits);
  static_assert(std::has_single_bit(unsigned{Remembered::SIZE}));
  for (int k = 0; k < Remembered::SIZE; ++k) {
    int i = (r.after + k) & (Remembered::SIZE - 1);
    if (!r.known[i] || r.degrees[i] != bits) continue;
    r.after = (i + 1) & (Remembered::SIZE - 1);
    return r.value[i];
  }
  double v = F(degrees * (std::numbers::pi / 180));
  r.degrees[r.next] = bits;
  r.value[r.next] = v;
  r.known[r.next] = true;
  r.next = (r.next + 1) % Remembered::SIZE;
  return v;
}

double Sine(double radians) {
  return std::sin(radians);
}
double Cosine(double radians) {
  return std::cos(radians);
}

uint64_t SplitMix(uint64_t& x) {
  uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

uint64_t Rotl(uint64_t x, int k) {
  return (x << k) | (x >> (64 - k));
}

uint64_t Next() {
  uint64_t* state = numbers.state;
  uint64_t result = Rotl(state[1] * 5, 7) * 9;
  uint64_t t = state[1] << 17;
  state[2] ^= state[0];
  state[3] ^= state[1];
  state[1] ^= state[2];
  state[0] ^= state[3];
  state[2] ^= t;
  state[3] = Rotl(state[3], 45);
  return result;
}

// Uniform in [0, bound) without modulo bias.
uint64_t Below(uint64_t bound) {
  uint64_t limit = -bound % bound;  // 2^64 mod bound
  for (;;) {
    uint64_t r = Next();
    if (r >= limit) return r % bound;
  }
}

}  // namespace

namespace detail {
void ResetRandom() {
  numbers = {};
  SeedRnd(0);
}

void LendIntSource(IntSource source) {
  numbers.intSource = source ? source : GeneratorInt;
}

int GeneratorInt(int lo, int hi) {
  if (hi <= lo) return lo;
  uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo) + 1;
  return static_cast<int>(lo + static_cast<int64_t>(Below(span)));
}
}  // namespace detail

[[gnu::hot]] double SinDeg(double degrees) {
  return Recall<Sine>(sines, degrees);
}
[[gnu::hot]] double CosDeg(double degrees) {
  return Recall<Cosine>(cosines, degrees);
}

void SeedRnd(int32_t seed) {
  uint64_t x = static_cast<uint32_t>(seed);
  for (uint64_t& s : numbers.state) s = SplitMix(x);
}

int Rand(int lo, int hi) {
  return numbers.intSource(lo, hi);
}

double Rnd(double a, double b) {
  double lo = std::fmin(a, b), hi = std::fmax(a, b);
  double u = static_cast<double>(Next() >> 11) * 0x1.0p-53;
  double v = lo + (hi - lo) * u;
  return v < hi ? v : lo;
}

std::u16string IntToText(int value) {
  std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

std::u16string Right(const std::u16string& s, int n) {
  if (n <= 0) return u"";
  return static_cast<size_t>(n) >= s.size() ? s : s.substr(s.size() - n);
}

}  // namespace kit
