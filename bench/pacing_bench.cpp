// How closely paced waits keep to the time asked for, over the real clock and a real line:
// 1000 one-millisecond delays, and 1000 characters sent with one millisecond after each (the
// pacing of a record stream) over a pseudo-terminal. Each run reports the time asked for, the
// time taken and the drift in percent (the goal is within 1 %).

#include <benchmark/benchmark.h>
#include <sys/prctl.h>
#include <time.h>

#include <chrono>
#include <memory>
#include <string>

#include "host/console.h"
#include "host/display.h"
#include "host/keyboard.h"
#include "host/posix_serial_line.h"
#include "host/pty_server.h"
#include "host/receive_ring.h"
#include "host/screen.h"
#include "host/speaker.h"
#include "link/serial_port.h"
#include "sim/line_peer.h"

namespace trimlex {
namespace {

constexpr int kSteps = 1000;

// The monotonic clock with sleeps to absolute deadlines, as the program's own clock waits when
// only time can end the wait.
class SleepClock : public Clock {
 public:
  SleepClock() { ::prctl(PR_SET_TIMERSLACK, 1UL); }
  int64_t NowUs() override {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t{ts.tv_sec} * 1'000'000 + ts.tv_nsec / 1000;
  }
  void WaitUntil(int64_t deadlineUs, Wake) override {
    const timespec at{static_cast<time_t>(deadlineUs / 1'000'000),
                      static_cast<long>(deadlineUs % 1'000'000 * 1000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) != 0) {
    }
  }
  std::tm LocalTime() override { return {}; }
};

class NoKeys : public Keyboard {
 public:
  bool KeyPressed() override { return false; }
  uint8_t TakeKey() override { return 0; }
};

// Takes whatever the program sends and says nothing.
class Sink : public LinePeer {
 public:
  void Receive(uint8_t, int64_t) override {}
  bool Transmit(int64_t, uint8_t&) override { return false; }
  int64_t NextTransmitUs() const override { return kForever; }
};

struct RealHost {
  Screen screen;
  NullDisplay display;
  NoKeys keys;
  SleepClock clock;
  RecordingSpeaker speaker{clock};
  Console console{screen, display, keys, clock, speaker};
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
      host.console.DelayMs(1);
    Report(state, kSteps, std::chrono::steady_clock::now() - start);
  }
}
BENCHMARK(BM_DelayMsSteps)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void BM_SendTextPacedOverPty(benchmark::State& state) {
  RealHost host;
  Sink sink;
  auto server = PtyServer::Create(sink);
  if (!server) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  server->Start();
  ReceiveRing ring;
  PosixSerialLine line(ring, server->SlavePath(), "");
  SerialPort port(line, host.console);
  if (!port.Open(1, 9600, 'N', 8, 1)) {
    state.SkipWithError("the pseudo-terminal did not open");
    return;
  }
  const std::string text(kSteps, 'U');
  for (auto _ : state) {
    bool ok = true;
    const auto start = std::chrono::steady_clock::now();
    port.SendTextPaced(text, 1, 0, ok);
    Report(state, kSteps, std::chrono::steady_clock::now() - start);
    if (!ok) state.SkipWithError("a character was not sent");
  }
  port.Close();
}
BENCHMARK(BM_SendTextPacedOverPty)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

}  // namespace
}  // namespace trimlex
