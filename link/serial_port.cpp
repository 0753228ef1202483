/*
 * Drives one serial port on top of a SerialLine. Open packs its parameters into a settings byte,
 * opens the line and empties the ring; received bytes are then read from that ring, while sends go
 * straight to the line. Sending depends on open_, but reading does not check it.
 */
#include "link/serial_port.h"

#include <array>
#include <utility>

#include "host/pauses.h"
#include "host/receive_ring.h"
#include "host/serial_line.h"

namespace trimlex {

namespace {

// (baud, rate code) pairs searched by Open; an unlisted rate falls through to the last.
constexpr std::array<std::pair<int, uint8_t>, 8> kRateTable = {{
    {110, 0x00},
    {150, 0x20},
    {300, 0x40},
    {600, 0x60},
    {1200, 0x80},
    {2400, 0xA0},
    {4800, 0xC0},
    {9600, 0xE0},
}};

// Indexed by rate code, so the order must match kRateTable.
constexpr std::array<int, 8> kDivisors = {1047, 768, 384, 192, 96, 48, 24, 12};

}  // namespace

// The ring belongs to the line and is only referenced here, so the line must outlive this object.
SerialPort::SerialPort(SerialLine& line, Pauses& pauses)
    : line_(line), pauses_(pauses), ring_(line.Ring()) {}

// Rate code in bits 7-5, parity in bits 4-3, stop bits in bit 2, word length in bits 1-0. For
// 9600, 'E', 7, 1 that is 0xE0 | 0x18 | 0x02 = 0xFA.
uint8_t SerialPort::LineSettingsByte(int baud, char parity, int dataBits, int stopBits) {
  if (baud > 9600) baud = 9600;
  if (baud <= 0) baud = 300;
  uint8_t settings = kRateTable.back().second;
  for (size_t i = 0; i + 1 < kRateTable.size(); ++i) {
    if (kRateTable[i].first == baud) {
      settings = kRateTable[i].second;
      break;
    }
  }
  if (parity == 'E' || parity == 'e') settings |= 0x18;
  if (parity == 'O' || parity == 'o') settings |= 0x08;
  int word = dataBits - 5;
  // Word lengths outside 5 to 8 become 8 bits.
  if (word < 0 || word > 3) word = 3;
  settings |= static_cast<uint8_t>(word);
  if (stopBits == 2) settings |= 0x04;
  return settings;
}

int SerialPort::Divisor(uint8_t settings) {
  // Three bits remain after the shift, so the index stays within 0 to 7: 0xFA gives 7, divisor 12.
  return kDivisors[settings >> 5];
}

void SerialPort::ResetCounters() {
  ring_.ResetCounters();
}

OpenResult SerialPort::Open(int port, int baud, char parity, int dataBits, int stopBits) {
  if (open_) Close();
  portNumber_ = port == 2 ? 2 : 1;
  OpenResult opened = line_.Open(portNumber_, LineSettingsByte(baud, parity, dataBits, stopBits));
  if (!opened) return opened;
  // Bytes that reached the ring before this point are dropped, and open_ is set only after
  // success, so sends after a failed open report failure.
  ring_.Flush();
  open_ = true;
  return opened;
}

void SerialPort::Close() {
  if (!open_) return;
  line_.Close();
  open_ = false;
}

bool SerialPort::DataWaiting() const {
  return ring_.DataWaiting();
}

bool SerialPort::ReadByte(uint8_t& b) {
  return ring_.ReadByte(b);
}

void SerialPort::SendByte(uint8_t b, bool& ok) {
  if (!open_ || !line_.SendByte(b)) ok = false;
}

void SerialPort::SendText(std::string_view text, bool& ok) {
  // A failed byte does not stop the loop; the rest are still tried and ok stays false.
  for (char c : text)
    SendByte(static_cast<uint8_t>(c), ok);
}

void SerialPort::SendTextPaced(std::string_view text, int charDelayMs, int afterDelayMs, bool& ok) {
  if (charDelayMs > 0) {
    for (size_t i = 0; i < text.size(); ++i) {
      SendByte(static_cast<uint8_t>(text[i]), ok);
      // Before the next byte the pause also covers the line's wait for this one.
      const bool more = i + 1 < text.size();
      // The last byte gets its pause too, before afterDelayMs is added.
      pauses_.DelayMs(charDelayMs, more ? line_.UsUntilNextByte() : 0);
    }
  } else {
    SendText(text, ok);
  }
  if (afterDelayMs > 0) pauses_.DelayMs(afterDelayMs);
}

double SerialPort::FillRatio() const {
  // The cast keeps the division from truncating to a whole number.
  return ring_.Count() / static_cast<double>(ReceiveRing::kSize);
}

void SerialPort::Flush() {
  ring_.Flush();
}

void SerialPort::LeaveConfigured(int port, uint8_t settings) {
  // Works without Open and leaves open_ and portNumber_ unchanged.
  line_.LeaveConfigured(port == 2 ? 2 : 1, settings);
}

}  // namespace trimlex
