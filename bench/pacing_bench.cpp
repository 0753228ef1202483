// How closely paced waits keep to the time asked for, over the real clock and a real line:
// 1000 one-millisecond delays of the console, and 1000 characters sent with one millisecond after
// each (the pacing of a record stream) over a pseudo-terminal, without and with the wire trace
// (trace:0, trace:1), the far end echoing every character so the trace sees both ways. Each run
// reports the time asked for, the time taken and the drift in percent (the goal is within 1 %);
// the trace must change no pause, so both runs of the line give the same figures. The line is
// also run with the production log busy (log:1): a record written and synced every 10 ms all
// through the paced stream (eight benches on one PC write one each every few seconds), the
// other benches' writes as the line sees them; the figures must stay.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "host/console.h"
#include "host/display.h"
#include "host/keyboard.h"
#include "host/line_peer.h"
#include "host/posix_serial_line.h"
#include "host/pty_server.h"
#include "host/real_clock.h"
#include "host/receive_ring.h"
#include "host/screen.h"
#include "host/speaker.h"
#include "host/wire_trace.h"
#include "link/serial_port.h"
#include "log/production_log.h"

namespace trimlex {
namespace {

constexpr int kSteps = 1000;

class NoKeys : public Keyboard {
 public:
  bool KeyPressed() override { return false; }
  uint8_t TakeKey() override { return 0; }
};

// Takes whatever the program sends, noting when the first and the last byte arrived, and sends
// each byte back. Written by the server's thread, read once that thread is stopped.
class Echo : public LinePeer {
 public:
  void Receive(uint8_t b, int64_t nowUs) override {
    if (count_++ == 0) firstUs_ = nowUs;
    lastUs_ = nowUs;
    echo_ += static_cast<char>(b);
  }
  bool Transmit(int64_t, uint8_t& b) override {
    if (echo_.empty()) return false;
    b = static_cast<uint8_t>(echo_.front());
    echo_.erase(0, 1);
    return true;
  }
  int64_t NextTransmitUs() const override { return echo_.empty() ? kForever : 0; }
  int Count() const { return count_; }
  double SpanMs() const { return (lastUs_ - firstUs_) / 1000.0; }

 private:
  int count_ = 0;
  int64_t firstUs_ = 0;
  int64_t lastUs_ = 0;
  std::string echo_;
};

struct RealHost {
  trimlex::Screen Screen;
  NullDisplay Display;
  NoKeys Keys;
  RealClock Clock;  // attached to nothing: every wait is a pure pause
  RecordingSpeaker Speaker{Clock};
  trimlex::Console Console{Screen, Display, Keys, Clock, Speaker};
};

// Writes a production log record in a temporary folder every 10 ms until it ends.
class BusyLog {
 public:
  explicit BusyLog(bool on) {
    if (!on) return;
    char folder[] = "/var/tmp/trimlex9-pacing-log-XXXXXX";
    if (mkdtemp(folder) == nullptr) return;
    folder_ = folder;
    writer_ = std::thread([this] {
      prodlog::ProductionLog log({true, folder_ + "/production.db", "bench 2", "op", "LOT"});
      while (!stop_) {
        prodlog::LogRecord r = log.Begin("auto", std::chrono::system_clock::now());
        r.Result = "pass";
        r.Steps = {{"blank", "pass"}, {"program", "pass"}, {"verify", "pass"}};
        if (log.Write(r).How == prodlog::Kept::Written) ++written_;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
  }
  ~BusyLog() {
    stop_ = true;
    if (writer_.joinable()) writer_.join();
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }
  BusyLog(const BusyLog&) = delete;
  BusyLog& operator=(const BusyLog&) = delete;
  int Written() const { return written_; }

 private:
  std::string folder_;
  std::atomic<bool> stop_{false};
  std::atomic<int> written_{0};
  std::thread writer_;
};

void Report(benchmark::State& state, double askedMs, std::chrono::steady_clock::duration taken) {
  const double takenMs = std::chrono::duration<double, std::milli>(taken).count();
  state.counters["asked_ms"] = askedMs;
  state.counters["taken_ms"] = takenMs;
  state.counters["drift_%"] = (takenMs - askedMs) / askedMs * 100.0;
}

void BM_DelayMsSteps(benchmark::State& state) {
  RealHost host;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kSteps; ++i)
      host.Console.DelayMs(1);
    Report(state, kSteps, std::chrono::steady_clock::now() - start);
  }
}
BENCHMARK(BM_DelayMsSteps)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// Also reports how far apart the first and the last character reached the far end, and how many
// arrived. The line carries a character in 1.04 ms at 9600 baud, so a 1 ms pacing is bound by
// the wire there: far_span_ms is about 999 character times (1040 ms), not 999 ms.
void BM_SendTextPacedOverPty(benchmark::State& state) {
  RealHost host;
  const std::string text(kSteps, 'U');
  const std::string tracePath = "/tmp/trimlex9-pacing-trace-" + std::to_string(::getpid());
  for (auto _ : state) {
    Echo sink;
    auto server = PtyServer::Create(sink);
    if (!server) {
      state.SkipWithError("no pseudo-terminal");
      return;
    }
    server->Start();
    ReceiveRing ring;
    std::unique_ptr<WireTrace> trace;
    if (state.range(0) != 0) {
      std::string problem;
      trace = WireTrace::Open(tracePath, host.Clock, problem);
      if (!trace) {
        state.SkipWithError(problem.c_str());
        return;
      }
    }
    const auto line = WithTrace(std::make_unique<PosixSerialLine>(ring, server->SlavePath(), ""),
                                std::move(trace));
    SerialPort port(*line, host.Console);
    if (!port.Open(1, 9600, 'N', 8, 1)) {
      state.SkipWithError("the pseudo-terminal did not open");
      return;
    }
    bool ok = true;
    const BusyLog busy(state.range(1) != 0);
    const auto start = std::chrono::steady_clock::now();
    port.SendTextPaced(text, 1, 0, ok);
    Report(state, kSteps, std::chrono::steady_clock::now() - start);
    state.counters["log_records"] = busy.Written();
    host.Console.DelayMs(100);  // the characters still on the wire reach the far end
    port.Close();
    server->Stop();
    state.counters["far_span_ms"] = sink.SpanMs();
    state.counters["far_received"] = sink.Count();
    if (!ok) state.SkipWithError("a character was not sent");
  }
  ::unlink(tracePath.c_str());
}
BENCHMARK(BM_SendTextPacedOverPty)
    ->ArgNames({"trace", "log"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);

}  // namespace
}  // namespace trimlex
