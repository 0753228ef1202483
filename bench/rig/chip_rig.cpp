/*
 * Runs one chip operation on a simulated station in virtual time and checks the result shown
 * against the simulated chip's ROM. A caller builds a Rig, fills the buffer and the chip, greets
 * the programmer and then calls Run. Run hands the work to Operate, which leaves its verdict in
 * the station's link state, and ShownOf turns that state into what the operator saw. Only a shown
 * pass is then compared byte by byte, since a failure that was shown misleads nobody. The front
 * end's counters carry what the link state does not tell, such as completed automatic passes.
 */
#include "bench/rig/chip_rig.h"

#include <algorithm>
#include <exception>

#include "buffers/rom_buffer.h"
#include "devices/device_table.h"
#include "ops/auto_sequence.h"
#include "ops/blank_security.h"
#include "ops/chip_status.h"
#include "ops/program_verify.h"
#include "ops/read_device.h"
#include "ops/result.h"
#include "ops/verify_read_back.h"

namespace trimlex::rig {

const char* OpName(OpKind kind) {
  switch (kind) {
    case OpKind::ProgramVerify:
      return "program+verify";
    case OpKind::Read:
      return "read";
    case OpKind::BlankOrErase:
      return "blank/erase";
    case OpKind::Auto:
      return "auto";
  }
  return "";
}

const char* ShownName(Shown shown) {
  switch (shown) {
    case Shown::Pass:
      return "pass";
    case Shown::Fail:
      return "FAIL";
    case Shown::CommsError:
      return "COMMS ERROR";
    case Shown::PcCommsError:
      return "PC Comms Error";
    case Shown::NoResponse:
      return "No Response";
    case Shown::Other:
      return "other";
  }
  return "";
}

// States without a case of their own, such as one left in mid-operation, fall to Other, so they
// can't count as a pass.
Shown ShownOf(Link state) {
  switch (state) {
    case Link::Complete:
      return Shown::Pass;
    case Link::Fail:
      return Shown::Fail;
    case Link::CommsError:
      return Shown::CommsError;
    case Link::PcCommsError:
      return Shown::PcCommsError;
    case Link::NoResponse:
      return Shown::NoResponse;
    default:
      return Shown::Other;
  }
}

Answer RigFront::Ask(const Query& q) {
  switch (q.Is) {
    case Question::SureToProgram:
    case Question::SureOfSecurity:
      return Answer::Yes;
    case Question::ReadKey:
    case Question::HelpThenReadKey:
      return Answer::None;
    case Question::AutoStart:
      // The first pass starts without calling NextChip. passes_ is not reset between runs, so on a
      // front that has already ended a pass even the first question of a new sequence depends on
      // NextChip.
      return passes_ > 0 && !(NextChip && NextChip()) ? Answer::Quit : Answer::Yes;
    default:
      return Answer::No;
  }
}

void RigFront::PassOver(const Outcome* pass) {
  ++passes_;
  if (pass == nullptr) return;  // the pass that only ends the sequence
  // PassesCompleted only grows, so a rise since the last pass means this one completed: 4 before
  // and 5 now gives true, still 4 gives false. PassCompleted must therefore be called before
  // PassOver.
  const bool completed = PassesCompleted > completedBefore_;
  completedBefore_ = PassesCompleted;
  if (PassEnded) PassEnded(completed);
}

namespace {
// The chip commands a passing operation sends.
int CommandsSent(OpKind kind) {
  // Run takes these as the least number of commands the simulator must have heard; a new kind that
  // sends more than one needs its own case.
  switch (kind) {
    case OpKind::ProgramVerify:
      return 2;
    case OpKind::Auto:
      return 3;
    default:
      return 1;
  }
}

bool Verifies(OpKind kind) {
  return kind == OpKind::ProgramVerify || kind == OpKind::Auto;
}
}  // namespace

// Members are built in the header's order, not this list's: Noise needs Sim, and Station needs
// Line and Host, so those must stay declared earlier.
Rig::Rig(const RigSetup& setup)
    : Sim(setup.Sim), Noise(Sim, setup.Noise), Station(Line, Host.Console) {
  Line.Bind(Host.Clock);
  Host.Clock.Attach(&Host.Keyboard, &Line.Ring());
  // The noise is the peer on port 1 and has the simulator behind it; attaching Sim directly would
  // bypass every injected fault.
  Line.AttachPeer(1, &Noise);
  Station.Port.Open(1, 9600, 'N', 8, 1);
  // The buffer gets its full size here because LoadBuffer copies into it without growing it.
  Station.Buf.RomBuffer.assign(kRomBufferSize, 0xFF);
  Station.Settings.VerifyAll = setup.VerifyAll;
  Station.Settings.VerifyByReadBack = setup.VerifyByReadBack;
  Station.Device = setup.Device;
}

OpContext Rig::Ops() {
  return Station.Ops(Front);
}

int Rig::RomSize() const {
  return DeviceTable::Entry(Station.Device).RomSize;
}

// The image must fit the buffer, as the copy checks no bounds. A shorter image leaves the old
// bytes after it in place. The statistics come last because they are computed from the new
// contents.
void Rig::LoadBuffer(const std::vector<uint8_t>& image) {
  std::copy(image.begin(), image.end(), Station.Buf.RomBuffer.begin());
  ComputeBufferStatistics(Station.Buf, RomSize());
}

void Rig::LoadChip(const std::vector<uint8_t>& rom, int socket) {
  std::copy(rom.begin(), rom.end(), Sim.Chip(socket).Rom.begin());
}

// The state is preset to NoResponse so that an earlier result can't pass for an answer to the
// handshake. The range test relies on the order of the Link enumerators. The firmware is queried
// whether or not the status was.
void Rig::Greet() {
  const OpContext c = Ops();
  Station.Link.LinkState = Link::NoResponse;
  TermReadyHandshake(c);
  if (Station.Link.LinkState >= Link::Working && Station.Link.LinkState <= Link::Ready)
    CollectStatus(c);
  QueryFirmware(c);
}

void Rig::Operate(OpKind kind) {
  // As the batch command sets it: with the programmer's VERIFY the last result is cleared first.
  Station.Settings.ClearResultFirst = Verifies(kind) && !Station.Settings.VerifyByReadBack;
  const OpContext c = Ops();
  Station.Notes = {};
  // The main loop clears these before every command.
  Station.Link.DeviceSecured = Station.Link.SocketEmpty = Station.Link.ChipFaulty = false;
  Station.Link.ForeignDevice = Station.Link.TransferFailed = false;
  switch (kind) {
    case OpKind::ProgramVerify:
      ProgramDevice(c);
      // Verifying only after a complete programming keeps a programming failure in the link state,
      // where a later verify could replace it.
      if (Station.Link.LinkState == Link::Complete) VerifyChip(c);
      break;
    case OpKind::Read:
      ReadDevice(c);
      break;
    case OpKind::BlankOrErase:
      BlankOrErase(c);
      break;
    case OpKind::Auto:
      AutoSequence(c);
      break;
  }
}

// After a read the buffer holds what was delivered, so the same comparison judges reading and
// programming. All sockets count for the return value, but only socket 0 fills `out`: differences
// at bytes 5 and 9 give FirstDifference 5 and Differences 2.
bool Rig::ChipAsShown(OpKind kind, int socket, OpOutcome& out) const {
  const auto& rom = Sim.Chip(socket).Rom;
  const bool blank = kind == OpKind::BlankOrErase;
  int differences = 0;
  for (int a = 0; a < RomSize(); ++a) {
    const uint8_t expected = blank ? 0xFF : Station.Buf.RomBuffer[static_cast<size_t>(a)];
    if (rom[static_cast<size_t>(a)] == expected) continue;
    if (socket == 0 && differences == 0) out.FirstDifference = a;
    ++differences;
  }
  if (socket == 0) out.Differences = differences;
  return differences == 0;
}

OpOutcome Rig::Run(OpKind kind, int64_t limitUs) {
  OpOutcome out;
  const int64_t startUs = Host.Clock.NowUs();
  // A program still waiting at its limit would wait for ever.
  Host.Clock.SetLimitUs(startUs + (limitUs > 0 ? limitUs : int64_t{24} * 3600 * 1000000));
  const int completedBefore = Front.PassesCompleted;
  const int heardBefore = Sim.CommandsHeard();
  // Result only ever sets this flag, so without the reset one lamp test would mark all later runs.
  Front.NoResultWord = false;
  try {
    Operate(kind);
  } catch (const ScriptExhausted&) {
    out.Hang = true;
  } catch (const std::exception& e) {
    out.Crash = true;
    out.What = e.what();
  }
  out.ElapsedUs = Host.Clock.NowUs() - startUs;
  out.Result = ShownOf(Station.Link.LinkState);
  // An automatic sequence is judged by its completed passes, not by the link state it ends in. A
  // state of Complete without a new completed pass becomes Other.
  if (kind == OpKind::Auto)
    out.Result = Front.PassesCompleted > completedBefore
                     ? Shown::Pass
                     : (out.Result == Shown::Pass ? Shown::Other : out.Result);
  if (out.Hang || out.Crash || out.Result != Shown::Pass) return out;
  out.NoResultWord = Front.NoResultWord;
  // The simulator's count runs on from the greeting, hence the difference: one command heard
  // during ProgramVerify gives 1 < 2 and sets the flag.
  out.CommandUnheard = Sim.CommandsHeard() - heardBefore < CommandsSent(kind);
  bool asShown = true;
  const int sockets = kind == OpKind::Read ? 1 : Sim.Sockets();  // a read takes socket 1
  for (int socket = 0; socket < sockets; ++socket)
    asShown = ChipAsShown(kind, socket, out) && asShown;
  out.SilentCorruption = !asShown;
  return out;
}

}  // namespace trimlex::rig
