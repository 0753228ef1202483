/*
 * Builds the serial line the program talks through and checks the simulator's options beforehand.
 * MakeHostSerialLine returns either a line on the named ports or one object that bundles a
 * simulated programmer, its pseudo-terminal server and an ordinary device line, to which it
 * forwards every call. SimOptionsProblem has to run before a simulated line is made, because it
 * alone reports a malformed deaf list; construction drops the parser's verdict.
 */
#include "app/host_serial.h"

#include <filesystem>

#include "host/escape.h"
#include "host/named_line.h"
#include "host/posix_serial_line.h"
#include "host/pty_server.h"
#include "sim/chip_file.h"
#include "sim/programmer_sim.h"

namespace trimlex {

namespace {

SimOptions SimOptionsFor(const HostSerialOptions& options) {
  SimOptions sim{.ChipFile = options.SimChip};
  // The result is ignored here; SimOptionsProblem has parsed the same text and reported a failure.
  if (!options.SimDeaf.empty()) ParseDeafSpec(options.SimDeaf, sim.Deaf);
  return sim;
}

// The simulated programmer on a pseudo-terminal served by its own thread, reached through the
// device line like a real programmer on COM1. Members end in reverse order: the line closes
// before the server stops, and the server stops before the programmer goes.
class SimulatedLine : public SerialLine {
 public:
  SimulatedLine(const HostSerialOptions& options, ReceiveRing& ring)
      : sim_(SimOptionsFor(options)),
        server_(PtyServer::Create(sim_)),
        line_(ring, server_ ? server_->SlavePath() : "", options.Com2) {
    // The body runs after all three members exist, so the server starts with the line already
    // built. When Create gave no server, the object still stands, with an empty path for its first
    // port.
    if (server_) server_->Start();
  }
  OpenResult Open(int port, uint8_t settings) override { return line_.Open(port, settings); }
  void Close() override { line_.Close(); }
  void ReleaseOnSignal() override { line_.ReleaseOnSignal(); }
  bool SendByte(uint8_t b) override { return line_.SendByte(b); }
  int64_t UsUntilNextByte() const override { return line_.UsUntilNextByte(); }
  void LeaveConfigured(int port, uint8_t settings) override {
    line_.LeaveConfigured(port, settings);
  }
  ReceiveRing& Ring() override { return line_.Ring(); }

 private:
  // Declaration order is also construction order: the server takes the simulator and the line
  // takes the server's path, so moving a member would hand over something not yet built.
  ProgrammerSim sim_;
  std::unique_ptr<PtyServer> server_;
  PosixSerialLine line_;
};

}  // namespace

std::string SimOptionsProblem(const HostSerialOptions& options) {
  // The parsed list is scratch; only the verdict counts.
  if (std::vector<DeafCommand> deaf;
      !options.SimDeaf.empty() && !ParseDeafSpec(options.SimDeaf, deaf))
    return "--sim-deaf=" + EscapeControls(options.SimDeaf) +
           ": not a list of chip commands (PROGRAM, VERIFY, READ DEV, BLANK, ERASE, SECURITY, "
           "LOCK, ENCRYPT, each with :N for the first N only)";
  if (options.SimChip.empty()) return "";
  std::error_code error;
  // The link itself is examined, not its target, so a dangling symbolic link counts as present and
  // goes to ChipFileProblem instead of being taken for a missing file.
  const auto type = std::filesystem::symlink_status(options.SimChip, error).type();
  if (type != std::filesystem::file_type::not_found) return ChipFileProblem(options.SimChip);
  std::string problem;
  if (WriteChipFile(options.SimChip, SocketContent{}, problem)) return "";
  return EscapeControls(options.SimChip) + ": " + problem;
}

std::unique_ptr<SerialLine> MakeHostSerialLine(const HostSerialOptions& options,
                                               ReceiveRing& ring) {
  if (options.Simulate) return std::make_unique<SimulatedLine>(options, ring);
  return MakeNamedLine(ring, options.Com1, options.Com2);
}

}  // namespace trimlex
