#pragma once
// A fresh headless program for one fuzz input, with the device and the encryption setting taken
// from the input's first byte; and a program wired to a programmer that sends the input's bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "devices/device_table.h"
#include "host/line_peer.h"
#include "host/testing/virtual_clock.h"
#include "host/testing/virtual_line.h"
#include "link/link_status.h"
#include "tests/support/test_program.h"

namespace trimlex::fuzz {

inline void ApplyModes(Program& p, uint8_t modes) {
  p.Shell.CurrentDevice = static_cast<int16_t>(modes % kDeviceCount + 1);
  p.Shell.Config.EncryptionEnabled = (modes & 0x40) != 0 ? 1 : 0;
}

// Stops the run when the buffers changed size: the codec must only ever write inside them.
inline void CheckBuffers(const Program& p) {
  if (p.Buf.RomBuffer.size() != static_cast<size_t>(kRomBufferSize)) std::abort();
}

// One directory for the whole run, made the current directory, holding a small hex file of the
// given name.
inline const test::TempCurrentDir& RunDirWith(const std::string& hexName) {
  static const test::TempCurrentDir dir;
  static const bool written = (dir.WriteFile(hexName, ":00000001FF\n"), true);
  (void)written;
  return dir;
}

// Stops the run when the programmer's words left the status outside its seven values.
inline void CheckLinkState(const Program& p) {
  if (p.Link.LinkState > Link::PcCommsError) std::abort();
}

// The programmer's side of the line in a fuzz run: once it has heard the program's first byte it
// sends the input and then falls silent; what it receives is otherwise ignored, XOFF included.
// The bytes land in the receive ring in chunks, each chunk as many bytes as the line carries in
// `chunkUs` at 9600 baud (one every 1042 us), or all at once when `chunkUs` is 0, as a backlog
// would (the ring can then fill past its flow-control marks). Delivering chunks rather than single
// characters keeps a run short; the receiving code sees the same bytes in the same order.
class FuzzPeer : public LinePeer {
 public:
  FuzzPeer(std::span<const uint8_t> bytes, ReceiveRing& ring, VirtualClock& clock, int64_t chunkUs)
      : bytes_(bytes), ring_(ring), clock_(clock), chunkUs_(chunkUs) {}

  void Receive(uint8_t, int64_t nowUs) override {
    if (heard_) return;
    heard_ = true;
    const size_t chunk =
        chunkUs_ == 0 ? bytes_.size() : static_cast<size_t>(std::max<int64_t>(1, chunkUs_ / 1042));
    int64_t atUs = nowUs;
    for (size_t from = 0; from < bytes_.size(); from += chunk, atUs += chunkUs_) {
      const std::span<const uint8_t> part =
          bytes_.subspan(from, std::min(chunk, bytes_.size() - from));
      clock_.Schedule(atUs, [this, part] {
        for (const uint8_t b : part)
          ring_.Push(b);
      });
    }
  }
  bool Transmit(int64_t, uint8_t&) override { return false; }
  int64_t NextTransmitUs() const override { return kForever; }

 private:
  std::span<const uint8_t> bytes_;
  ReceiveRing& ring_;
  VirtualClock& clock_;
  int64_t chunkUs_;
  bool heard_ = false;
};

// A fresh program whose COM1 is open at 9600 8N1 to a FuzzPeer sending `reply`.
struct LineFuzzProgram {
  LineFuzzProgram(std::span<const uint8_t> reply, int64_t chunkUs)
      : Peer(reply, Line.Ring(), Tp.Host.Clock, chunkUs) {
    Line.Bind(Tp.Host.Clock);
    Tp.Host.Clock.Attach(&Tp.Host.Keyboard, &Line.Ring());
    Line.AttachPeer(1, &Peer);
    Tp.Program.Port.Open(1, 9600, 'N', 8, 1);
  }
  VirtualLine Line;
  test::TestProgram Tp{&Line};
  FuzzPeer Peer;

  Program& p() { return Tp.Program; }
};

}  // namespace trimlex::fuzz
