#pragma once
// One programming station in virtual time for the campaign and soak programs: the chip
// operations as the function keys run them, with a front end that asks nobody, the serial
// driver on a virtual line, a noisy cable (LineNoise) and the simulated programmer behind it.
// After an operation the rig compares what the operator was shown with the simulator's true
// chip contents.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/testing/headless.h"
#include "host/testing/virtual_line.h"
#include "ops/op_context.h"
#include "ops/op_observer.h"
#include "ops/station.h"
#include "sim/line_noise.h"
#include "sim/programmer_sim.h"

namespace trimlex::rig {

// The operations of the campaign: program then verify (as the batch command does), read,
// blank check (erase on the erasable parts), and one pass of the automatic sequence.
enum class OpKind { ProgramVerify, Read, BlankOrErase, Auto };
inline constexpr int kOpKinds = 4;
const char* OpName(OpKind kind);

// What the operator was shown at the end of an operation.
enum class Shown { Pass, Fail, CommsError, PcCommsError, NoResponse, Other };
inline constexpr int kShownKinds = 6;
const char* ShownName(Shown shown);

// The front end of the station: yes to every question, one chip per automatic sequence unless
// NextChip says there is another.
class RigFront : public SilentFront {
 public:
  // Yes to "sure?" and to the start of a pass, no to the rest; no key is ever pressed.
  Answer Ask(const Query& question) override;
  void PassCompleted() override { ++PassesCompleted; }
  // A result shown with the lamp test: the status reply named the programmer and no result.
  void Result(const ResultView& view) override { NoResultWord = NoResultWord || view.NoResult; }
  void PassOver(const Outcome* pass) override;

  // Called before every pass but the first: true when another chip is in the socket.
  std::function<bool()> NextChip;
  // Called when a pass is over, with whether it completed.
  std::function<void(bool completed)> PassEnded;
  int PassesCompleted = 0;
  bool NoResultWord = false;

 private:
  int passes_ = 0;
  int completedBefore_ = 0;
};

struct RigSetup {
  int Device = 1;
  SimOptions Sim;
  NoiseOptions Noise;
  bool VerifyAll = true;  // the batch command's default
  // Verify by reading the chip back (the batch command's default), or with the programmer's
  // VERIFY, a single programmer then greeted before each chip command of a verifying
  // operation. A gang programmer always gets the VERIFY.
  bool VerifyByReadBack = true;
};

// The outcome of one operation.
struct OpOutcome {
  Shown Result = Shown::Other;
  bool SilentCorruption = false;  // a pass shown while the chip or the buffer is not as shown
  bool Hang = false;              // waiting for ever (the caller adds its own time bound)
  bool Crash = false;             // an exception out of the operation
  std::string What;               // of a crash
  // A pass that the batch command does not count: a status reply that named no result.
  bool NoResultWord = false;
  // The programmer recognised fewer chip commands than the operation sends.
  bool CommandUnheard = false;
  int Differences = 0;  // bytes of the chip not as shown, in socket 1
  int FirstDifference = -1;
  int64_t ElapsedUs = 0;
};

class Rig {
 public:
  explicit Rig(const RigSetup& setup);
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;

  OpContext Ops();
  int RomSize() const;
  // The ROM buffer as an image holds it: `image` (romSize bytes, 0xFF undefined).
  void LoadBuffer(const std::vector<uint8_t>& image);
  // The chip in `socket` holds `rom` (romSize bytes).
  void LoadChip(const std::vector<uint8_t>& rom, int socket = 0);
  // The greeting of a batch command: TERM READY, the status query, the firmware query.
  void Greet();
  // Runs the operation and judges it. A wait past `limitUs` of virtual time from the start (0:
  // a day) is taken as waiting for ever.
  OpOutcome Run(OpKind kind, int64_t limitUs);

  HeadlessHost Host;
  VirtualLine Line;
  ProgrammerSim Sim;
  LineNoise Noise;
  trimlex::Station Station;
  RigFront Front;

 private:
  void Operate(OpKind kind);
  // The bytes of the chip that differ from the buffer (or from blank), counted into `out`.
  bool ChipAsShown(OpKind kind, int socket, OpOutcome& out) const;
  std::vector<uint8_t> chipBefore_;
};

// The link status as the operator sees it after an operation.
Shown ShownOf(Link state);

}  // namespace trimlex::rig
