#pragma once
// The serial line on a host serial device (a tty path opened with termios). A receive thread
// plays the part of the receive interrupt: it waits on the device and a wake-up event and
// appends every byte that arrives to the receive ring. Sending waits a bounded time for the
// device to take the byte. A line that disappears (device unplugged, far end of a
// pseudo-terminal closed) makes sends fail and the receive side silent until it is opened again.

#include <termios.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "host/line_pace.h"
#include "host/serial_line.h"

namespace trimlex {

// The termios speed of the rate code in bits 7-5 of a settings byte.
speed_t LineSpeed(uint8_t settings);
// Time of one character on the wire in the format of `settings` (start, data, parity and stop
// bits), in microseconds.
int64_t CharacterTimeUs(uint8_t settings);
// Puts the rate, word length, parity and stop bits of `settings` into `t`; nothing else changes.
void ApplyLineFormat(termios& t, uint8_t settings);

class PosixSerialLine : public SerialLine {
 public:
  // `com1` and `com2` are the device paths behind COM1 and COM2.
  PosixSerialLine(ReceiveRing& ring, std::string com1, std::string com2);
  ~PosixSerialLine() override;
  PosixSerialLine(const PosixSerialLine&) = delete;
  PosixSerialLine& operator=(const PosixSerialLine&) = delete;

  // Opens the path exclusively (flock and TIOCEXCL) in raw mode at the format of `settings`;
  // closing gives the exclusive mode up again. A path that is no terminal, or is the terminal
  // the program runs in, does not open.
  OpenResult Open(int port, uint8_t settings) override;
  void Close() override;
  void ReleaseOnSignal() override;
  bool SendByte(uint8_t b) override;
  int64_t UsUntilNextByte() const override;
  void LeaveConfigured(int port, uint8_t settings) override;
  ReceiveRing& Ring() override { return ring_; }

 private:
  const std::string& PathOf(int port) const { return port == 2 ? com2_ : com1_; }
  void ReceiveLoop();
  void RaiseModemLines();
  // Waits until the driver's output queue is empty, where it tells (a pseudo-terminal is not
  // asked); false at the deadline.
  bool TransmitterEmpty(int64_t deadlineUs) const;
  // Waits until the device can take a byte; false at the deadline or when the line is gone
  // (then marked lost).
  bool WritableBefore(int64_t deadlineUs);

  ReceiveRing& ring_;
  std::string com1_;
  std::string com2_;
  std::atomic<int> fd_{-1};  // atomic, as ReleaseOnSignal may read it on any thread
  int wakeFd_ = -1;
  std::thread receiver_;
  std::atomic<bool> lost_{false};
  std::atomic<bool> modemLinesUp_{false};
  bool tellsQueue_ = true;  // the device tells what waits in its output queue
  int64_t sendWaitUs_ = 0;
  int64_t charUs_ = 0;
  // The pace of the holding register (a pseudo-terminal reports an empty queue while kilobytes
  // wait in it).
  LinePace pace_;
};

}  // namespace trimlex
