// Wall time of programming, verifying and reading a whole chip against the simulated programmer
// on a pseudo-terminal, in real time: the program object over a real console (nothing rendered),
// the real clock and the real serial device, as the program runs it. Each run reports the time
// taken, the line's own minimum for the same bytes, and their ratio (the goal is 1.00 to 1.01).
//
// The minimum is the sum of the protocol's fixed pauses and pacing and the line time of what the
// program sends unpaced (10 bits a character at 9600 baud):
//   programming: 500 ms before starting, the command, 100 ms, 200 ms before the stream, each
//     record 50 ms + 1 ms per character + 30 ms, 200 ms after it, LEDSTATUS and its 1500 ms;
//   verifying: the command, 50 ms, 200 ms, each record 50 ms + its line time, 200 ms, LEDSTATUS
//     and its 1500 ms;
//   reading: the command, the start wait, and the line time of every character of the reply.
// The line cannot carry a character per millisecond at 9600 baud: a paced record is bound by
// the wire after its first two dozen characters (one character waits in the UART's holding
// register while the one before it goes out). Programming therefore also reports the ratio to
// that bound, and reading the ratio to the line alone (the reply streams during the start wait).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include "buffers/hex_records.h"
#include "buffers/rom_buffer.h"
#include "devices/device_table.h"
#include "host/console.h"
#include "host/display.h"
#include "host/keyboard.h"
#include "host/posix_serial_line.h"
#include "host/pty_server.h"
#include "host/real_clock.h"
#include "host/receive_ring.h"
#include "host/screen.h"
#include "host/speaker.h"
#include "link/link_status.h"
#include "link/protocol.h"
#include "ops/chip_status.h"
#include "ops/program_verify.h"
#include "ops/read_device.h"
#include "shell/program.h"
#include "sim/programmer_sim.h"

namespace trimlex {
namespace {

constexpr int kSmallDevice = 1;   // QM310, 4 KB
constexpr int kLargeDevice = 10;  // QM9X490, 48 KB
constexpr double kCharMs = kCharTime9600Us / 1000.0;
constexpr int kReadLineChars = 141;     // ":40" + address + type + 64 bytes + checksum + CR LF
constexpr int kEndLineChars = 13;       // ":00000001FF" CR LF
constexpr int kReadStartWaitMs = 1100;  // both devices are among those that start slowly
constexpr double kStatusQueryMs = 9 * kCharMs + 1500;  // "LEDSTATUS" and the wait for its lines

class NoKeys : public Keyboard {
 public:
  bool KeyPressed() override { return false; }
  uint8_t TakeKey() override { return 0; }
};

enum class Run { Program, Verify, Read };

// The program as it runs for a user, minus the terminal: a real clock woken by received bytes,
// the serial device of the pseudo-terminal served by the simulator, and a full ROM image of a
// pattern with no 0xFF byte, so that programming sends every location.
struct RealTimeSession {
  explicit RealTimeSession(int device) {
    Ring.SetOnPush([this] { Clock.Notify(); });
    Clock.Attach(nullptr, &Ring);
    Server = PtyServer::Create(Sim);
    if (Server == nullptr) return;
    Line = std::make_unique<PosixSerialLine>(Ring, Server->SlavePath(), "");
    Program = std::make_unique<trimlex::Program>(Console, *Line);
    trimlex::Program& p = *Program;
    p.Shell.CurrentDevice = static_cast<int16_t>(device);
    p.Shell.Config.ConfirmProgram = 0;
    p.Buf.RomBuffer.assign(kRomBufferSize, 0xFF);
    p.Buf.EncryptionBuffer.fill(0xFF);
    const int romSize = p.Ops().Entry.RomSize;
    for (int a = 0; a < romSize; ++a)
      p.Buf.RomBuffer[static_cast<size_t>(a)] = static_cast<uint8_t>(a % 251);
    ComputeBufferStatistics(p.Buf, DeviceTable::Entry(p.Shell.CurrentDevice).RomSize);
    p.Link.LinkState = Link::Complete;
    // The chip already holds the image, so that verifying and reading see what was programmed.
    std::copy_n(p.Buf.RomBuffer.begin(), romSize, Sim.Chip().Rom.begin());
    Server->Start();
    Opened = static_cast<bool>(p.Port.Open(1, 9600, 'N', 8, 1));
  }
  ~RealTimeSession() {
    if (Program != nullptr) Program->Port.Close();
    if (Server != nullptr) Server->Stop();
  }

  // The line's minimum for the run, in milliseconds; with `wireBound`, a paced character also
  // waits until the one two places before it has left the wire.
  double MinimumMs(Run run, bool wireBound = false) {
    trimlex::Program& p = *Program;
    const int romSize = p.Ops().Entry.RomSize;
    if (run == Run::Read) {
      const int lines = romSize / 64;
      return DeviceCommand(p.Ops(), " READ DEV").size() * kCharMs + kReadStartWaitMs +
             ReadLineMs(lines);
    }
    const bool programming = run == Run::Program;
    const std::string command = DeviceCommand(p.Ops(), programming ? " PROGRAM " : " VERIFY ");
    double ms =
        command.size() * kCharMs + (programming ? 500 + 100 : 50) + 200 + 200 + kStatusQueryMs;
    const RecordSource source{
        RomBytes(p.Buf, DeviceTable::Entry(p.Shell.CurrentDevice)), RecordBytes::DefinedRuns, {}};
    int32_t cursor = 0;
    for (std::string r; r != kEndRecord;) {
      r = BuildRecord(source, cursor, programming ? 32 : 64);
      const double chars = static_cast<double>(r.size());
      const double pacedMs = wireBound ? std::max(chars, (chars - 2) * kCharMs + 1) : chars;
      ms += programming ? 50 + pacedMs + 30 : 50 + chars * kCharMs;
    }
    return ms;
  }
  static double ReadLineMs(int lines) { return (lines * kReadLineChars + kEndLineChars) * kCharMs; }

  trimlex::Screen Screen;
  NullDisplay Display;
  NoKeys Keys;
  RealClock Clock;
  RecordingSpeaker Speaker{Clock};
  trimlex::Console Console{Screen, Display, Keys, Clock, Speaker};
  ReceiveRing Ring;
  ProgrammerSim Sim;
  std::unique_ptr<PtyServer> Server;
  std::unique_ptr<PosixSerialLine> Line;
  std::unique_ptr<trimlex::Program> Program;
  bool Opened = false;
};

void BM_Transfer(benchmark::State& state, Run run) {
  const int device = static_cast<int>(state.range(0));
  for (auto _ : state) {
    RealTimeSession session(device);
    if (!session.Opened) {
      state.SkipWithError("no pseudo-terminal for the simulated programmer");
      return;
    }
    Program& p = *session.Program;
    const double minimumMs = session.MinimumMs(run);
    const auto start = std::chrono::steady_clock::now();
    switch (run) {
      case Run::Program:
        ProgramDevice(p.Ops());
        break;
      case Run::Verify:
        VerifyDevice(p.Ops());
        break;
      case Run::Read:
        ReadDevice(p.Ops());
        break;
    }
    const double takenMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.counters["taken_ms"] = takenMs;
    state.counters["minimum_ms"] = minimumMs;
    state.counters["ratio"] = takenMs / minimumMs;
    if (run == Run::Program)
      state.counters["ratio_to_line"] = takenMs / session.MinimumMs(run, true);
    if (run == Run::Program)
      state.counters["ratio_to_line"] = takenMs / session.MinimumMs(run, true);
    if (run == Run::Program)
      state.counters["ratio_to_line"] = takenMs / session.MinimumMs(run, true);
    if (run == Run::Read) {
      const int lines = p.Ops().Entry.RomSize / 64;
      state.counters["ratio_to_line"] =
          takenMs / (DeviceCommand(p.Ops(), " READ DEV").size() * kCharMs +
                     RealTimeSession::ReadLineMs(lines));
    }
    if (p.Link.LinkState != Link::Complete) state.SkipWithError("the operation did not complete");
  }
}

BENCHMARK_CAPTURE(BM_Transfer, program, Run::Program)
    ->Arg(kSmallDevice)
    ->Arg(kLargeDevice)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_Transfer, verify, Run::Verify)
    ->Arg(kSmallDevice)
    ->Arg(kLargeDevice)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_Transfer, read, Run::Read)
    ->Arg(kSmallDevice)
    ->Arg(kLargeDevice)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
}  // namespace trimlex
