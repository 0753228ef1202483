#pragma once
// The device operations against the simulated programmer in virtual time: a program set up as
// after start-up (programmer present, last result Complete), helpers to fill the ROM buffer,
// and a tap on the line that lets a test act when the programmer receives a byte.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "buffers/rom_buffer.h"
#include "devices/device_table.h"
#include "host/line_peer.h"
#include "link/link_status.h"
#include "tests/support/sim_program.h"

namespace trimlex::test {

// Forwards everything to the simulator and calls `onReceive` for each byte it gets.
class TapPeer : public LinePeer {
 public:
  TapPeer(LinePeer& inner, std::function<void(uint8_t)> onReceive)
      : inner_(inner), onReceive_(std::move(onReceive)) {}
  void Receive(uint8_t b, int64_t nowUs) override {
    onReceive_(b);
    inner_.Receive(b, nowUs);
  }
  bool Transmit(int64_t nowUs, uint8_t& b) override { return inner_.Transmit(nowUs, b); }
  int64_t NextTransmitUs() const override { return inner_.NextTransmitUs(); }

 private:
  LinePeer& inner_;
  std::function<void(uint8_t)> onReceive_;
};

struct OpsSim : SimProgram {
  explicit OpsSim(SimOptions options = {}, int device = 1) : SimProgram(std::move(options)) {
    p().Shell.CurrentDevice = static_cast<int16_t>(device);
    p().Link.LinkState = Link::Complete;
    p().Shell.Config.ConfirmProgram = 0;
    p().Shell.Config.ConfirmSecurity = 0;
    p().Shell.Config.VerifyAll = 0;
  }
  // Puts bytes into the ROM buffer from `address` on and refreshes its statistics.
  void Load(int address, const std::vector<uint8_t>& bytes) {
    std::copy(bytes.begin(), bytes.end(), p().Buf.RomBuffer.begin() + address);
    ComputeBufferStatistics(p().Buf, DeviceTable::Entry(p().Shell.CurrentDevice).RomSize);
  }
  // The same bytes in the chip of the socket, as a programmed chip holds them.
  void LoadChip(int address, const std::vector<uint8_t>& bytes, int socket = 0) {
    std::copy(bytes.begin(), bytes.end(), Sim.Chip(socket).Rom.begin() + address);
  }
  // Everything the program sent, in order.
  std::string Sent() const {
    std::string text;
    for (const WireByte& w : Line.Transcript())
      if (w.ToPeer) text += static_cast<char>(w.Byte);
    return text;
  }
  // The records in what the program sent from `from` on: each ":" and the hex digits after it.
  std::vector<std::string> Records(size_t from = 0) const {
    const std::string text = Sent();
    std::vector<std::string> records;
    for (size_t at = text.find(':', from); at != std::string::npos; at = text.find(':', at + 1)) {
      const size_t end = text.find_first_not_of("0123456789ABCDEF", at + 1);
      records.push_back(text.substr(at, end == std::string::npos ? end : end - at));
    }
    return records;
  }
  std::string Text(int x, int y, int length) const { return Tp.Text(x, y, length); }
  int Count(std::string_view word) const {
    const std::string text = Sent();
    int n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
      ++n;
    return n;
  }
};

inline std::vector<uint8_t> Bytes(int count, uint8_t first = 0) {
  std::vector<uint8_t> bytes(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i)
    bytes[static_cast<size_t>(i)] = static_cast<uint8_t>((first + i) % 0xFF);  // never 0xFF
  return bytes;
}

}  // namespace trimlex::test
