// The noisy line in front of the simulated programmer: each fault on its own, each direction on
// its own, the rates it keeps, and the same faults again from the same seed.
#include "sim/line_noise.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "host/clock.h"
#include "sim/programmer_sim.h"

namespace trimlex::test {
namespace {

// A far end that keeps what it receives (with the times) and says what it is given at once.
class Echo : public LinePeer {
 public:
  void Receive(uint8_t b, int64_t nowUs) override {
    Got += static_cast<char>(b);
    At.push_back(nowUs);
  }
  bool Transmit(int64_t, uint8_t& b) override {
    if (Say.empty()) return false;
    b = static_cast<uint8_t>(Say.front());
    Say.pop_front();
    return true;
  }
  int64_t NextTransmitUs() const override { return Say.empty() ? kForever : 0; }
  std::string Got;
  std::vector<int64_t> At;
  std::deque<char> Say;
};

// `text` through the line towards the far end, one byte a millisecond.
void SendThrough(LineNoise& noise, const std::string& text, int64_t startUs = 0) {
  for (size_t i = 0; i < text.size(); ++i)
    noise.Receive(static_cast<uint8_t>(text[i]), startUs + static_cast<int64_t>(i) * 1000);
}

// What the far end says, as the program gets it, pulled every millisecond for `forUs`.
std::string TakeFrom(LineNoise& noise, int64_t forUs) {
  std::string out;
  uint8_t b = 0;
  for (int64_t t = 0; t <= forUs; t += 1000)
    while (noise.NextTransmitUs() <= t && noise.Transmit(t, b))
      out += static_cast<char>(b);
  return out;
}

NoiseOptions Toward(const NoiseDirection& d, uint64_t seed = 1) {
  NoiseOptions o;
  o.ToPeer = d;
  o.Seed = seed;
  return o;
}

NoiseOptions From(const NoiseDirection& d) {
  NoiseOptions o;
  o.FromPeer = d;
  return o;
}

NoiseDirection Flips(double rate) {
  NoiseDirection d;
  d.FlipRate = rate;
  return d;
}

NoiseDirection Losses(double rate) {
  NoiseDirection d;
  d.LossRate = rate;
  return d;
}

NoiseDirection Doubles(double rate) {
  NoiseDirection d;
  d.DoubleRate = rate;
  return d;
}

NoiseDirection Stalls(double rate, int ms) {
  NoiseDirection d;
  d.StallRate = rate;
  d.StallMs = ms;
  return d;
}

const std::string kText = "Trimline Programmer\r\nCompleted\r\n";

TEST(LineNoise, EachFaultAtRateOneSpoilsEveryByteItsWay) {
  struct Case {
    const char* Name;
    NoiseDirection Direction;
    std::string Expected;
  };
  std::string inverted;
  for (char c : kText)
    inverted += static_cast<char>(~c);
  std::string doubled;
  for (char c : kText)
    doubled += std::string(2, c);
  const Case cases[] = {
      {"flip", Flips(1), inverted},
      {"loss", Losses(1), ""},
      {"double", Doubles(1), doubled},
      {"none", {}, kText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Echo toward, from;
    LineNoise in(toward, Toward(c.Direction));
    SendThrough(in, kText);
    EXPECT_EQ(toward.Got, c.Expected);
    LineNoise out(from, From(c.Direction));
    from.Say.assign(kText.begin(), kText.end());
    EXPECT_EQ(TakeFrom(out, 1000), c.Expected);
    // The other direction of each line is clean.
    SendThrough(out, kText);
    EXPECT_EQ(from.Got, kText);
  }
}

TEST(LineNoise, ABurstReplacesTheChosenBytesOnly) {
  Echo far;
  NoiseDirection burst;
  burst.BurstAt = 9;
  burst.BurstBytes = 10;
  LineNoise noise(far, Toward(burst, 7));
  SendThrough(noise, kText);
  ASSERT_EQ(far.Got.size(), kText.size());
  EXPECT_EQ(far.Got.substr(0, 9), kText.substr(0, 9));
  EXPECT_NE(far.Got.substr(9, 10), kText.substr(9, 10));
  EXPECT_EQ(far.Got.substr(19), kText.substr(19));
  EXPECT_EQ(noise.ToPeerCounts().Burst, 10);
}

TEST(LineNoise, AStallHoldsTheByteAndThoseBehindIt) {
  // Towards the programmer: the held bytes arrive together when the line lets go.
  Echo toward;
  LineNoise in(toward, Toward(Stalls(1, 300)));
  SendThrough(in, "AB");
  ASSERT_EQ(toward.At.size(), 2u);
  EXPECT_EQ(toward.At[0], 300000);
  EXPECT_GE(toward.At[1], toward.At[0]);
  // From the programmer: nothing comes out until the stall is over.
  Echo from;
  LineNoise out(from, From(Stalls(1, 300)));
  from.Say = {'X'};
  uint8_t b = 0;
  EXPECT_FALSE(out.Transmit(0, b));
  EXPECT_EQ(out.NextTransmitUs(), 300000);
  EXPECT_FALSE(out.Transmit(299000, b));
  ASSERT_TRUE(out.Transmit(300000, b));
  EXPECT_EQ(b, 'X');
}

TEST(LineNoise, KeepsItsRatesAndReplaysFromItsSeed) {
  const std::string traffic(200000, 'U');
  auto run = [&](uint64_t seed) {
    Echo far;
    NoiseDirection d = Flips(1e-3);
    d.LossRate = d.DoubleRate = 1e-3;
    LineNoise noise(far, Toward(d, seed));
    SendThrough(noise, traffic);
    return std::make_pair(far.Got, noise.ToPeerCounts());
  };
  const auto [first, counts] = run(5);
  // 1.6 million bits and 200,000 bytes: about 1600 flips, 200 losses and 200 doubles.
  EXPECT_NEAR(static_cast<double>(counts.Flips), 1600, 200);
  EXPECT_NEAR(static_cast<double>(counts.Lost), 200, 60);
  EXPECT_NEAR(static_cast<double>(counts.Doubled), 200, 60);
  EXPECT_EQ(first.size(), traffic.size() - counts.Lost + counts.Doubled);
  EXPECT_EQ(run(5).first, first);
  EXPECT_NE(run(6).first, first);
}

TEST(SlowChip, TheChipWorkTakesItsFactorLonger) {
  // The blank check of a 4 KB part answers after 250 ms; twice as slow, after 500 ms.
  for (double factor : {1.0, 2.0}) {
    SCOPED_TRACE(factor);
    SimOptions options;
    options.WorkFactor = factor;
    ProgrammerSim sim(options);
    const std::string command = " NORVANE QM310/40 BLANK";
    for (size_t i = 0; i < command.size(); ++i)
      sim.Receive(static_cast<uint8_t>(command[i]), static_cast<int64_t>(i) * 1042);
    const int64_t endUs = static_cast<int64_t>(command.size() - 1) * 1042;
    EXPECT_EQ(sim.NextTransmitUs() - endUs, 2000 + static_cast<int64_t>(250000 * factor));
  }
}

}  // namespace
}  // namespace trimlex::test
