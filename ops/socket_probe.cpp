#include "ops/socket_probe.h"

#include <string>

#include "host/keys.h"
#include "link/protocol.h"
#include "link/replies.h"
#include "ops/chip_status.h"
#include "ops/op_context.h"
#include "ops/read_device.h"

namespace trimlex {

namespace {

constexpr size_t kMaxLine = 255;

// The first line of the READ DEV reply, as the read takes its lines: a second empty poll 50 ms
// after the first ends it. Empty when none came.
std::string FirstLine(const OpContext& c) {
  SerialPort& port = c.Programmer.port();
  std::string line;
  for (;;) {
    uint8_t b = 0;
    if (!port.ReadByte(b)) {
      c.Programmer.Pause(50);
      if (!port.ReadByte(b)) return "";
    }
    if (b == '\n' || b == line_char::kCtrlZ) return line;
    if (line.size() < kMaxLine) line += static_cast<char>(b);
  }
}

void StopStream(const OpContext& c) {
  bool ignored = true;
  c.Programmer.port().SendByte(line_char::kEsc, ignored);
  c.Programmer.port().SendByte(key::kSpace, ignored);
  c.Programmer.Pause(200);
  c.Programmer.port().Flush();
}

}  // namespace

SocketState ProbeSocket(const OpContext& c) {
  bool sent = true;
  SendChipCommand(c, DeviceCommand(c, " READ DEV"), sent);
  if (!sent) return SocketState::Unknown;
  c.Programmer.Pause(ReadStartWaitMs(c.Device));
  const std::string line = FirstLine(c);
  const TransferWords words = ClassifyTransferLine(line);
  if (words.SocketEmpty) return SocketState::Empty;
  if (words.ChipFaulty) return SocketState::Faulty;
  if (words.Secured) return SocketState::Secured;
  const bool record = line.find(':') != std::string::npos;
  // A stream that runs is stopped; a word that ended the read left nothing to stop.
  if (!words.Failed) StopStream(c);
  return record && !words.Failed ? SocketState::Chip : SocketState::Unknown;
}

const char* SocketStateName(SocketState state) {
  switch (state) {
    case SocketState::Chip:
      return "chip";
    case SocketState::Empty:
      return "empty";
    case SocketState::Faulty:
      return "faulty";
    case SocketState::Secured:
      return "secured";
    case SocketState::Unknown:
      break;
  }
  return "unknown";
}

}  // namespace trimlex
