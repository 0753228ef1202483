#pragma once
// Pieces for the fault tests: a far end that can be made to vanish after a given byte or to
// pour bytes of its own onto the line ahead of the programmer's, and the screen texts that tell
// the user what the link is doing.

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "host/line_peer.h"
#include "link/link_status.h"
#include "tests/ops/ops_fixture.h"

namespace trimlex::test {

// Forwards to the simulated programmer. `onReceive` and `onTransmit` see every byte each way;
// bytes given to Inject go out before anything the programmer has to say.
class FaultPeer : public LinePeer {
 public:
  explicit FaultPeer(LinePeer& inner) : inner_(inner) {}
  void Receive(uint8_t b, int64_t nowUs) override {
    if (OnReceive) OnReceive(b);
    inner_.Receive(b, nowUs);
  }
  bool Transmit(int64_t nowUs, uint8_t& b) override {
    if (!injected_.empty()) {
      b = injected_.front();
      injected_.pop_front();
    } else if (!inner_.Transmit(nowUs, b)) {
      return false;
    }
    if (OnTransmit) OnTransmit(b);
    return true;
  }
  int64_t NextTransmitUs() const override {
    return injected_.empty() ? inner_.NextTransmitUs() : 0;
  }
  void Inject(const std::string& bytes) {
    injected_.insert(injected_.end(), bytes.begin(), bytes.end());
  }
  size_t InjectedLeft() const { return injected_.size(); }

  std::function<void(uint8_t)> OnReceive;
  std::function<void(uint8_t)> OnTransmit;

 private:
  LinePeer& inner_;
  std::deque<uint8_t> injected_;
};

// `count` bytes of every value but LF and Ctrl-Z, in a fixed pseudo-random order: line noise
// that never ends a reply line or a reply.
inline std::string Garbage(size_t count, uint32_t seed = 1) {
  std::string bytes;
  bytes.reserve(count);
  while (bytes.size() < count) {
    seed = seed * 1103515245u + 12345u;
    const auto b = static_cast<char>(seed >> 16);
    if (b != '\n' && b != '\x1A') bytes.push_back(b);
  }
  return bytes;
}

// An OpsSim whose programmer sits behind a FaultPeer, with a bound on virtual time: a program
// that hangs ends the test instead of running for ever.
struct FaultSim : OpsSim {
  explicit FaultSim(SimOptions options = {}, int device = 1) : OpsSim(std::move(options), device) {
    Line.AttachPeer(1, &Peer);
    clock().SetLimitUs(int64_t{30} * 60 * 1000000);
  }
  FaultPeer Peer{Sim};

  // The line goes when the programmer has received the `n`th byte `b`.
  void VanishOnReceived(uint8_t b, int n) {
    Peer.OnReceive = [this, b, n, seen = 0](uint8_t got) mutable {
      if (got == b && ++seen == n) Line.SetPeerGone(true);
    };
  }
  // The line goes when the programmer has sent its `n`th byte `b`.
  void VanishOnSent(uint8_t b, int n) {
    Peer.OnTransmit = [this, b, n, seen = 0](uint8_t got) mutable {
      if (got == b && ++seen == n) Line.SetPeerGone(true);
    };
  }
  bool NoResponseShown() const { return Text(19, 3, 27) == " No Response from TRIMLEX8 "; }
  bool PcCommsErrorShown() const { return Text(22, 11, 17) == " PC Comms Error. "; }
  // The lit lamp of a result: three full blocks at column 49 of its row.
  bool LampLit(Link state) const {
    return Text(49, 2 * static_cast<int>(state) + 7, 3) == "\u2588\u2588\u2588";
  }
};

}  // namespace trimlex::test
