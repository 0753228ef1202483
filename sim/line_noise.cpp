/*
 * Passes bytes between the program and a LinePeer and spoils some on the way. Each direction has a
 * Channel that decides the fate of a byte in Spoil; Receive and Transmit then carry that fate out
 * by dropping, repeating or delaying the byte.
 */
#include "sim/line_noise.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace trimlex {

namespace {
// Marks a fault that does not strike; Due tests for it first, so it is not counted down.
constexpr int64_t kNever = std::numeric_limits<int64_t>::max();
// The two directions draw from streams of their own.
constexpr uint64_t kToPeerStream = 0x5EED'0001'0000'0000ULL;
constexpr uint64_t kFromPeerStream = 0x5EED'0002'0000'0000ULL;
}  // namespace

bool NoiseDirection::Any() const {
  return FlipRate > 0 || LossRate > 0 || DoubleRate > 0 || (StallRate > 0 && StallMs > 0) ||
         (BurstAt >= 0 && BurstBytes > 0);
}

uint64_t NoiseRandom::Next() {
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

double NoiseRandom::Unit() {
  // The top 53 bits scaled by 2^-53 stay below 1, which keeps the logarithm in Gap finite.
  return static_cast<double>(Next() >> 11) * 0x1.0p-53;
}

int64_t NoiseRandom::Gap(double p) {
  if (!(p > 0)) return kNever;
  if (p >= 1) return 0;
  // Inverts the geometric distribution: p = 0.5 and a draw of 0.8 give ln 0.2 / ln 0.5 = 2.32, so
  // two trials pass before the fault.
  const double gap = std::floor(std::log1p(-Unit()) / std::log1p(-p));
  return gap >= 9e18 ? kNever : static_cast<int64_t>(gap);
}

LineNoise::Channel::Channel(const NoiseDirection& options, uint64_t seed)
    : options_(options),
      random_(seed),
      flipIn_(random_.Gap(options.FlipRate)),
      lossIn_(random_.Gap(options.LossRate)),
      doubleIn_(random_.Gap(options.DoubleRate)),
      stallIn_(random_.Gap(options.StallMs > 0 ? options.StallRate : 0)) {}

// True when the fault counted down by `countdown` strikes this trial; the next one is drawn.
bool LineNoise::Channel::Due(int64_t& countdown, double rate) {
  if (countdown == kNever) return false;
  // A countdown of 2 lets two trials pass and strikes on the third.
  if (countdown-- > 0) return false;
  countdown = random_.Gap(rate);
  return true;
}

LineNoise::Fate LineNoise::Channel::Spoil(uint8_t b) {
  const int64_t index = counts_.Bytes++;
  if (options_.BurstAt >= 0 && index >= options_.BurstAt &&
      index < options_.BurstAt + options_.BurstBytes) {
    b = static_cast<uint8_t>(random_.Next());
    ++counts_.Burst;
  }
  for (int bit = 0; bit < 8; ++bit) {
    if (Due(flipIn_, options_.FlipRate)) {
      b = static_cast<uint8_t>(b ^ (1u << bit));
      ++counts_.Flips;
    }
  }
  Fate fate;
  fate.B = b;
  // A lost byte returns here, so it is no trial for stalls or doubling.
  if (Due(lossIn_, options_.LossRate)) {
    fate.Lost = true;
    ++counts_.Lost;
    return fate;
  }
  fate.Stalled = Due(stallIn_, options_.StallRate);
  if (fate.Stalled) ++counts_.Stalls;
  fate.Doubled = Due(doubleIn_, options_.DoubleRate);
  if (fate.Doubled) ++counts_.Doubled;
  return fate;
}

LineNoise::LineNoise(LinePeer& inner, const NoiseOptions& options)
    : inner_(inner),
      toPeer_(options.ToPeer, options.Seed ^ kToPeerStream),
      fromPeer_(options.FromPeer, options.Seed ^ kFromPeerStream) {}

// A byte held by a stall reaches the programmer late, and the bytes behind it queue up and
// arrive together when the line lets go.
void LineNoise::Receive(uint8_t b, int64_t nowUs) {
  const Fate fate = toPeer_.Spoil(b);
  if (fate.Lost) return;
  // Not earlier than the end of a stall, so the order is kept: a byte at 2000 behind one held
  // until 51000 also arrives at 51000.
  int64_t atUs = std::max(nowUs, toPeerHeldUntilUs_);
  if (fate.Stalled) {
    atUs += toPeer_.StallUs();
    toPeerHeldUntilUs_ = atUs;
  }
  inner_.Receive(fate.B, atUs);
  if (fate.Doubled) inner_.Receive(fate.B, atUs);
}

bool LineNoise::Transmit(int64_t nowUs, uint8_t& b) {
  // The second copy goes out before anything newer is fetched.
  if (second_) {
    b = *second_;
    second_.reset();
    return true;
  }
  if (held_) {
    if (nowUs < fromPeerHeldUntilUs_) return false;
    b = *held_;
    held_.reset();
    return true;
  }
  // A lost byte is skipped within the same call, and the next one due is tried.
  while (inner_.Transmit(nowUs, b)) {
    const Fate fate = fromPeer_.Spoil(b);
    if (fate.Lost) continue;
    if (fate.Stalled) {
      held_ = fate.B;
      fromPeerHeldUntilUs_ = nowUs + fromPeer_.StallUs();
      return false;
    }
    if (fate.Doubled) second_ = fate.B;
    b = fate.B;
    return true;
  }
  return false;
}

int64_t LineNoise::NextTransmitUs() const {
  // Zero lies in the past: the copy can go at once.
  if (second_) return 0;
  if (held_) return fromPeerHeldUntilUs_;
  return inner_.NextTransmitUs();
}

}  // namespace trimlex
