#include "host/wire_trace.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

#include "host/clock.h"
#include "host/escape.h"
#include "host/file_system.h"
#include "host/receive_ring.h"

namespace trimlex {

namespace {

constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kLf = 0x0A;
// How long the writer lets bytes gather after the first one before it writes them.
constexpr std::chrono::milliseconds kWriteEvery{50};

void AppendLine(const std::vector<TracedByte>& line, std::string& out) {
  char head[64];
  std::snprintf(head, sizeof head, "%10" PRId64 " %s +%" PRId64, line.front().Us,
                line.front().Direction == WireDirection::kSent ? "TX" : "RX",
                line.back().Us - line.front().Us);
  out += head;
  std::string text;
  for (const TracedByte& b : line) {
    char hex[4];
    std::snprintf(hex, sizeof hex, " %02X", b.Byte);
    out += hex;
    // One byte alone: a byte of 0x80 and up is no UTF-8 character then, and is escaped too.
    const char c = static_cast<char>(b.Byte);
    text += EscapeControls(std::string_view(&c, 1));
  }
  out += " |" + text + "|\n";
}

// Writes all of `text`; a failure loses the trace, never the program's work.
void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

bool TraceLines::EndsBefore(const TracedByte& b) const {
  const TracedByte& last = line_.back();
  return b.Direction != last.Direction || b.Us - last.Us > kQuietGapUs ||
         (last.Byte == kCr && b.Byte != kLf);
}

void TraceLines::Add(const TracedByte& b, std::string& out) {
  if (!line_.empty() && EndsBefore(b)) Finish(out);
  line_.push_back(b);
  if (b.Byte == kLf || line_.size() == kMaxLineBytes) Finish(out);
}

void TraceLines::Finish(std::string& out) {
  if (line_.empty()) return;
  AppendLine(line_, out);
  line_.clear();
}

std::unique_ptr<WireTrace> WireTrace::Open(const std::string& path, Clock& clock,
                                           std::string& problem) {
  std::string reason;
  const int fd = files::OpenReplacing(path, reason);
  if (fd < 0) {
    problem = "cannot write the wire trace " + EscapeControls(path) + ": " + reason;
    return nullptr;
  }
  return std::unique_ptr<WireTrace>(new WireTrace(fd, clock));
}

WireTrace::WireTrace(int fd, Clock& clock)
    : clock_(clock), startUs_(clock.NowUs()), fd_(fd), writer_([this] { WriterLoop(); }) {}

WireTrace::~WireTrace() {
  {
    std::lock_guard lock(stopMutex_);
    stopping_ = true;
  }
  stopped_.notify_one();
  writer_.join();
  WriteOut(true);
  ::close(fd_);
}

void WireTrace::Note(WireDirection direction, uint8_t b) {
  bool first = false;
  {
    std::lock_guard lock(queueMutex_);
    // The time is taken under the lock, so the queue is in the order of time.
    first = queue_.empty();
    queue_.push_back(TracedByte{clock_.NowUs() - startUs_, direction, b});
  }
  if (!first) return;
  // The writer sleeps while the line is quiet; the first byte of a batch wakes it.
  {
    std::lock_guard lock(stopMutex_);
    pending_ = true;
  }
  stopped_.notify_one();
}

void WireTrace::Flush() {
  WriteOut(true);
}

void WireTrace::WriterLoop() {
  std::unique_lock lock(stopMutex_);
  for (;;) {
    stopped_.wait(lock, [this] { return stopping_ || pending_; });
    if (stopping_) return;
    // The bytes of the next moments join the batch, so a busy line is written in a few lines
    // at a time, not byte by byte.
    if (stopped_.wait_for(lock, kWriteEvery, [this] { return stopping_; })) return;
    pending_ = false;
    lock.unlock();
    WriteOut(false);
    lock.lock();
  }
}

void WireTrace::WriteOut(bool finish) {
  std::lock_guard write(writeMutex_);
  std::vector<TracedByte> taken;
  {
    std::lock_guard lock(queueMutex_);
    taken.swap(queue_);
  }
  std::string text;
  for (const TracedByte& b : taken)
    lines_.Add(b, text);
  if (finish) lines_.Finish(text);
  WriteAll(fd_, text);
}

namespace {

class TracedLine : public SerialLine {
 public:
  TracedLine(std::unique_ptr<SerialLine> line, std::unique_ptr<WireTrace> trace)
      : trace_(std::move(trace)), line_(std::move(line)), ring_(line_->Ring()) {
    ring_.SetTap([t = trace_.get()](uint8_t b) { t->Note(WireDirection::kReceived, b); });
  }
  // The line goes first, so that nothing pushes into the ring once the tap is gone.
  ~TracedLine() override {
    line_.reset();
    ring_.SetTap(nullptr);
  }
  TracedLine(const TracedLine&) = delete;
  TracedLine& operator=(const TracedLine&) = delete;

  OpenResult Open(int port, uint8_t settings) override { return line_->Open(port, settings); }
  void Close() override {
    line_->Close();
    trace_->Flush();
  }
  void ReleaseOnSignal() override { line_->ReleaseOnSignal(); }
  bool SendByte(uint8_t b) override {
    const bool sent = line_->SendByte(b);
    if (sent) trace_->Note(WireDirection::kSent, b);
    return sent;
  }
  int64_t UsUntilNextByte() const override { return line_->UsUntilNextByte(); }
  void LeaveConfigured(int port, uint8_t settings) override {
    line_->LeaveConfigured(port, settings);
  }
  ReceiveRing& Ring() override { return ring_; }

 private:
  std::unique_ptr<WireTrace> trace_;
  std::unique_ptr<SerialLine> line_;
  ReceiveRing& ring_;
};

}  // namespace

std::unique_ptr<SerialLine> WithTrace(std::unique_ptr<SerialLine> line,
                                      std::unique_ptr<WireTrace> trace) {
  if (!trace) return line;
  return std::make_unique<TracedLine>(std::move(line), std::move(trace));
}

}  // namespace trimlex
