#pragma once
// The wire trace: every byte that passes on the serial line, each way, written to a file as
// lines of text. A line is one record, reply line or burst of one direction:
//   TIME DIR +SPAN HEX.. |TEXT|
// TIME is the microseconds from the start of the trace to the line's first byte (right-aligned
// in 10 columns), DIR is TX for bytes the PC sent and RX for bytes it received, SPAN the
// microseconds from the first byte to the last, HEX the bytes in two-digit hex and TEXT the same
// bytes as text, each byte that is no printable ASCII character written as \xHH and a backslash
// as \\. A line ends after LF, after a CR that no LF follows, before a byte of the other
// direction, before a byte that comes more than kQuietGapUs after the one before it, and after
// kMaxLineBytes bytes. The file holds nothing else: no header, no notes.
//
// The sending and receiving threads only append the byte and its time to a queue in memory;
// a thread of the trace writes the file, so the trace adds no pause to the line.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/serial_line.h"

namespace trimlex {

class Clock;

enum class WireDirection : uint8_t { kSent, kReceived };

struct TracedByte {
  int64_t Us;  // since the start of the trace
  WireDirection Direction;
  uint8_t Byte;
};

// Turns the bytes, in the order they passed, into the lines of the trace.
class TraceLines {
 public:
  // A gap of about ten characters at 9600 baud: longer than the pacing between the characters
  // of a record, shorter than the pause after a command.
  static constexpr int64_t kQuietGapUs = 10'000;
  static constexpr size_t kMaxLineBytes = 128;

  // Appends to `out` every line that `b` shows complete.
  void Add(const TracedByte& b, std::string& out);
  // Appends the line still open, if any.
  void Finish(std::string& out);

 private:
  bool EndsBefore(const TracedByte& b) const;

  std::vector<TracedByte> line_;
};

class WireTrace {
 public:
  // Makes a new file at `path`, renamed over an earlier file of that name at once (a symbolic
  // link or an existing file that is no regular file is refused), and starts the writer. Nothing,
  // with the one-line reason in `problem` ("cannot write the wire trace PATH: REASON"), when it
  // cannot.
  static std::unique_ptr<WireTrace> Open(const std::string& path, Clock& clock,
                                         std::string& problem);
  // Writes out everything noted.
  ~WireTrace();
  WireTrace(const WireTrace&) = delete;
  WireTrace& operator=(const WireTrace&) = delete;

  // A byte that passed the line now. Any thread; only appends to the queue.
  void Note(WireDirection direction, uint8_t b);
  // Writes every byte noted so far, the line still open included.
  void Flush();

 private:
  WireTrace(int fd, Clock& clock);
  void WriterLoop();
  void WriteOut(bool finish);

  Clock& clock_;
  const int64_t startUs_;
  const int fd_;
  std::mutex queueMutex_;
  std::vector<TracedByte> queue_;
  std::mutex writeMutex_;  // the lines and the file
  TraceLines lines_;
  std::mutex stopMutex_;
  std::condition_variable stopped_;
  bool stopping_ = false;
  bool pending_ = false;  // bytes were queued since the writer last took the queue
  std::thread writer_;
};

// A serial line whose every byte, each way, goes to `trace` as well: the bytes it sends, and
// the bytes its receiving side puts into its ring. Closing the line writes the trace out, so an
// end on a signal that closes the line keeps all of it. `line` itself when `trace` is null.
std::unique_ptr<SerialLine> WithTrace(std::unique_ptr<SerialLine> line,
                                      std::unique_ptr<WireTrace> trace);

}  // namespace trimlex
