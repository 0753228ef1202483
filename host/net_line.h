#pragma once
// The serial line on a port of a terminal server, reached over TCP (net_port_name.h names it):
// raw bytes (tcp://), or the Telnet COM port option (rfc2217://), which sets the server's line to
// the format the program opens it in and raises DTR and RTS with the first byte as a local port
// does; either in TLS (+tls), the server's certificate checked. Neither plain kind authenticates
// anybody: whoever reaches the server's port drives the programmer.
//
// Opening connects within a bounded time, with TCP_NODELAY, keepalive and a bounded time for
// unacknowledged data, so that every byte leaves in a segment of its own at once and a silent
// network ends the connection rather than a send waiting for ever. Whatever the server sends
// before the line is ours (a banner, the programmer's chatter) is dropped. The round trip is
// measured at open; a path too slow or too uneven to keep the protocol's pauses does not open.
// Sending keeps to the pace of the line's characters, as a local port does. A lost connection
// (the server gone, or another client taking the port) makes sends fail and the receive side
// silent until the line is opened again, as a vanished serial device does.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "host/line_pace.h"
#include "host/net_port_name.h"
#include "host/rfc2217.h"
#include "host/serial_line.h"

namespace trimlex {

// The longest round trip, and the widest spread of the round trips measured, at which the
// protocol's pauses still hold at the programmer's end (docs/BENCHMARKS.md has the measurements).
constexpr int64_t kLongestRoundTripUs = 50'000;
constexpr int64_t kWidestRoundTripSpreadUs = 10'000;

// The round trips measured as a line opened: the longest and the spread between the shortest
// and the longest (for raw TCP the kernel's smoothed round trip and its variation).
struct RoundTrip {
  int64_t LongestUs = 0;
  int64_t SpreadUs = 0;
};

// True when the pauses hold on a path of round trip `r`.
constexpr bool KeepsPauses(RoundTrip r) {
  return r.LongestUs <= kLongestRoundTripUs && r.SpreadUs <= kWidestRoundTripSpreadUs;
}

class NetLine : public SerialLine {
 public:
  // `name` is the port's name as the user gave it, for both COM1 and COM2.
  NetLine(ReceiveRing& ring, std::string name);
  ~NetLine() override;
  NetLine(const NetLine&) = delete;
  NetLine& operator=(const NetLine&) = delete;

  OpenResult Open(int port, uint8_t settings) override;
  void Close() override;
  // Shuts the connection down, so the server releases its port at once.
  void ReleaseOnSignal() override;
  bool SendByte(uint8_t b) override;
  int64_t UsUntilNextByte() const override { return pace_.UsUntilNextByte(); }
  // Nothing: the server's line keeps what the connection set, or its own setting.
  void LeaveConfigured(int, uint8_t) override {}
  ReceiveRing& Ring() override { return ring_; }

  // The round trips of the last open.
  RoundTrip Measured() const { return measured_; }

  class Channel;

 private:
  OpenFault Connect(const NetPortName& n, int64_t deadlineUs);
  OpenFault SetUpComPort(uint8_t settings, int64_t deadlineUs);
  // Reads what the server sends until it has been quiet a while (at most until `deadlineUs`),
  // answering its negotiation; the data is dropped.
  void DrainBefore(int64_t deadlineUs);
  // Waits for the server's bytes until `deadlineUs`, decoding them; false at the deadline or when
  // the connection ended. `data` gets the line's bytes.
  bool Receive(int64_t deadlineUs, std::string& data, std::vector<rfc2217::Said>& said);
  // Sends `bytes` whole within the send wait; false (the line then lost) when it could not.
  bool Send(const std::string& bytes);
  void ReceiveLoop();
  void Take(const std::string& bytes);

  ReceiveRing& ring_;
  std::string name_;
  std::unique_ptr<Channel> channel_;
  std::atomic<int> fd_{-1};  // atomic, as ReleaseOnSignal may read it on any thread
  int wakeFd_ = -1;
  std::thread receiver_;
  std::mutex sendMutex_;  // the receive thread answers negotiations while the program sends
  std::atomic<bool> lost_{false};
  bool rfc2217_ = false;
  bool modemLinesUp_ = false;
  rfc2217::Decoder decoder_;
  RoundTrip measured_;
  LinePace pace_;
};

}  // namespace trimlex
