#pragma once
// A fresh headless program for one fuzz input, with the device and codec modes taken from the
// input's first byte; and a program wired to a programmer that sends the input's bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "devices/device_table.h"
#include "host/virtual_line.h"
#include "link/link_status.h"
#include "sim/line_peer.h"
#include "tests/support/test_program.h"

namespace trimlex::fuzz {

inline void ApplyModes(Program& p, uint8_t modes) {
  p.shell.CurrentDevice = static_cast<int16_t>(modes % kDeviceCount + 1);
  p.buf.DecryptOnRead = (modes & 0x20) != 0;
  p.shell.Config.EncryptionEnabled = (modes & 0x40) != 0 ? 1 : 0;
  p.buf.SendAllBytes = (modes & 0x80) != 0;
}

// Stops the run when the buffers changed size: the codec must only ever write inside them.
inline void CheckBuffers(const Program& p) {
  if (p.buf.RomBuffer.size() != static_cast<size_t>(kRomBufferSize)) std::abort();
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
  if (p.link.LinkState > PcCommsError) std::abort();
}

// The programmer's side of the line in a fuzz run: once it has heard the program's first byte
// (or at once, when told not to wait), it sends the input, one byte per character time, and then
// falls silent. What it receives is otherwise ignored, XOFF included. In burst mode the whole
// input lands in the receive ring at the moment the first byte is heard, as a backlog would, so
// the ring can fill past its flow-control marks.
class FuzzPeer : public LinePeer {
 public:
  FuzzPeer(std::span<const uint8_t> bytes, bool waitToHear, ReceiveRing* burstInto)
      : bytes_(bytes), heard_(!waitToHear), burstInto_(burstInto) {}

  void Receive(uint8_t, int64_t) override {
    if (!heard_ && burstInto_ != nullptr) {
      for (const uint8_t b : bytes_)
        burstInto_->Push(b);
      next_ = bytes_.size();
    }
    heard_ = true;
  }
  bool Transmit(int64_t, uint8_t& b) override {
    if (!Due()) return false;
    b = bytes_[next_++];
    return true;
  }
  int64_t NextTransmitUs() const override { return Due() ? 0 : kForever; }

 private:
  bool Due() const { return heard_ && next_ < bytes_.size(); }

  std::span<const uint8_t> bytes_;
  size_t next_ = 0;
  bool heard_;
  ReceiveRing* burstInto_;
};

// A fresh program whose COM1 is open at 9600 8N1 to a FuzzPeer sending `reply`.
struct LineFuzzProgram {
  LineFuzzProgram(std::span<const uint8_t> reply, bool waitToHear, bool burst)
      : peer(reply, waitToHear, burst ? &line.Ring() : nullptr) {
    line.Bind(tp.host.clock);
    tp.host.clock.Attach(&tp.host.keyboard, &line.Ring());
    line.AttachPeer(1, &peer);
    tp.program.port.Open(1, 9600, 'N', 8, 1);
  }
  VirtualLine line;
  FuzzPeer peer;
  test::TestProgram tp{&line};

  Program& p() { return tp.program; }
};

}  // namespace trimlex::fuzz
