#pragma once
// A noisy cable between the program and the simulated programmer. It sits in front of a
// LinePeer and spoils bytes on their way, each direction on its own: a bit flipped at a rate per
// bit, a byte lost or doubled at a rate per byte, the line stalled for a while at a rate per
// byte, and a burst of noise that replaces a run of bytes from a chosen byte count on. Every
// fault is drawn from a seeded generator that counts only the bytes of its own direction, so a
// run with the same seed and the same traffic spoils the same bytes.

#include <cstdint>
#include <optional>

#include "host/line_peer.h"

namespace trimlex {

// The faults of one direction.
struct NoiseDirection {
  double FlipRate = 0;    // per bit of a byte (8 data bits)
  double LossRate = 0;    // per byte: the byte never arrives
  double DoubleRate = 0;  // per byte: the byte arrives twice
  double StallRate = 0;   // per byte: the line holds this byte (and those behind it) StallMs
  int StallMs = 0;
  int64_t BurstAt = -1;  // the byte count (from 0) at which a burst of noise starts; -1: none
  int BurstBytes = 0;    // how many bytes the burst replaces with random ones
  bool Any() const;
};

struct NoiseOptions {
  NoiseDirection ToPeer;    // from the program to the programmer
  NoiseDirection FromPeer;  // from the programmer to the program
  uint64_t Seed = 1;
  bool Any() const { return ToPeer.Any() || FromPeer.Any(); }
};

// What one direction has done so far.
struct NoiseCounts {
  int64_t Bytes = 0;
  int64_t Flips = 0;  // bits flipped
  int64_t Lost = 0;
  int64_t Doubled = 0;
  int64_t Stalls = 0;
  int64_t Burst = 0;  // bytes replaced by the burst
  int64_t Faults() const { return Flips + Lost + Doubled + Stalls + Burst; }
};

// A small deterministic generator (splitmix64): the same seed gives the same faults on every
// platform and standard library.
class NoiseRandom {
 public:
  explicit NoiseRandom(uint64_t seed) : state_(seed) {}
  uint64_t Next();
  // Uniform in [0, 1).
  double Unit();
  // The number of trials before the next success of a trial with probability `p` (a geometric
  // draw); effectively never when p <= 0.
  int64_t Gap(double p);

 private:
  uint64_t state_;
};

class LineNoise : public LinePeer {
 public:
  LineNoise(LinePeer& inner, const NoiseOptions& options);

  void Receive(uint8_t b, int64_t nowUs) override;
  bool Transmit(int64_t nowUs, uint8_t& b) override;
  int64_t NextTransmitUs() const override;

  const NoiseCounts& ToPeerCounts() const { return toPeer_.Counts(); }
  const NoiseCounts& FromPeerCounts() const { return fromPeer_.Counts(); }

 private:
  // The fate of one byte on the wire.
  struct Fate {
    uint8_t B = 0;
    bool Lost = false;
    bool Doubled = false;
    bool Stalled = false;
  };
  class Channel {
   public:
    Channel(const NoiseDirection& options, uint64_t seed);
    Fate Spoil(uint8_t b);
    int64_t StallUs() const { return int64_t{options_.StallMs} * 1000; }
    const NoiseCounts& Counts() const { return counts_; }

   private:
    bool Due(int64_t& countdown, double rate);
    NoiseDirection options_;
    NoiseRandom random_;
    NoiseCounts counts_;
    int64_t flipIn_, lossIn_, doubleIn_, stallIn_;
  };

  LinePeer& inner_;
  Channel toPeer_;
  Channel fromPeer_;
  int64_t toPeerHeldUntilUs_ = 0;    // bytes to the programmer queue behind a stall
  int64_t fromPeerHeldUntilUs_ = 0;  // the programmer's held byte goes out then
  std::optional<uint8_t> held_;      // the programmer's byte held by a stall
  std::optional<uint8_t> second_;    // the second copy of a doubled byte from the programmer
};

}  // namespace trimlex
