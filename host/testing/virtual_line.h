#pragma once
// The test form of the serial line: an in-memory wire between the program and a LinePeer (the
// simulated programmer), timed on the virtual clock. A byte occupies the wire for one character
// time at the open rate (9600 baud 8N1: 10 bits, 1042 us); SendByte waits until the transmitter
// is free, and the peer gets the byte when its last bit arrives. The peer's bytes are pulled one
// character time apart and land in the receive ring when their last bit arrives. Every byte in
// either direction is kept in a transcript with the time it went onto the wire.
//
// The line owns its receive ring; Bind() connects it to the clock (which must then wake on this
// ring: VirtualClock::Attach).

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/receive_ring.h"
#include "host/serial_line.h"

namespace trimlex {

class LinePeer;
class VirtualClock;

struct WireByte {
  bool ToPeer;  // sent by the program
  uint8_t Byte;
  int64_t StartUs;  // when its start bit went onto the wire
};

class VirtualLine : public SerialLine {
 public:
  VirtualLine() = default;
  VirtualLine(const VirtualLine&) = delete;
  VirtualLine& operator=(const VirtualLine&) = delete;

  void Bind(VirtualClock& clock) { clock_ = &clock; }
  // Puts a peer behind COM`port` (1 or 2); a port without a peer does not open.
  void AttachPeer(int port, LinePeer* peer);
  // The peer may have something to say that no received byte prompted (a reset announcement):
  // looks again when it wants to transmit.
  void Poke();

  // Transmitter never ready: every SendByte fails after the bounded wait. Receiving still works.
  void SetDead(bool dead) { dead_ = dead; }
  // The far end has gone (cable pulled): sends fail, nothing more arrives, the port does not
  // open again until the peer is back.
  void SetPeerGone(bool gone);

  OpenResult Open(int port, uint8_t settings) override;
  void Close() override;
  bool SendByte(uint8_t b) override;
  int64_t UsUntilNextByte() const override;
  void LeaveConfigured(int port, uint8_t settings) override;
  ReceiveRing& Ring() override { return ring_; }

  bool IsOpen() const { return open_; }
  int64_t CharUs() const { return charUs_; }
  uint8_t Settings() const { return settings_; }
  // The port and settings byte last left configured at shut-down (0, 0 when none).
  int LeftPort() const { return leftPort_; }
  uint8_t LeftSettings() const { return leftSettings_; }

  const std::vector<WireByte>& Transcript() const { return transcript_; }
  void ClearTranscript() { transcript_.clear(); }

  // The time one character takes in the given line format.
  static int64_t CharTimeUs(uint8_t settings);
  // Longest wait of SendByte for a transmitter that never becomes ready.
  static constexpr int kSendTimeoutChars = 4;

 private:
  LinePeer* Peer() const { return peers_[static_cast<size_t>(port_ == 2 ? 1 : 0)]; }
  void SchedulePull(int64_t atUs);
  void Pull(uint64_t generation);

  ReceiveRing ring_;
  VirtualClock* clock_ = nullptr;
  std::array<LinePeer*, 2> peers_{};
  bool open_ = false;
  bool dead_ = false;
  bool gone_ = false;
  int port_ = 1;
  uint8_t settings_ = 0;
  int64_t charUs_ = 1042;
  int64_t txFreeUs_ = 0;  // the transmitter can take the next byte
  int64_t rxFreeUs_ = 0;  // the wire from the peer is free
  uint64_t session_ = 0;  // bumped at every open and close: bytes in flight of an old session drop
  uint64_t pullGeneration_ = 0;
  int64_t pullAtUs_ = -1;  // the pending pull, -1 when none
  int leftPort_ = 0;
  uint8_t leftSettings_ = 0;
  std::vector<WireByte> transcript_;
};

// The transcript as text: each run of bytes in one direction as `> "..."` (program to peer) or
// `< "..."` (peer to program), and a pause of at least `minPauseMs` between the starts of two
// bytes as `+Nms` (rounded to the millisecond). Quotes, backslashes and control bytes are escaped
// (\", \\, \r, \n, \xHH).
std::string RenderTranscript(const std::vector<WireByte>& transcript, int minPauseMs = 3);

}  // namespace trimlex
