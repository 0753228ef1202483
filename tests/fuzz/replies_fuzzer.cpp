// Arbitrary programmer bytes through the reply collectors. The first byte chooses the exchange
// and its modes; the rest is what the programmer sends.
//   bits 0-2: 0 Drain, 1 CollectStatus, 2 ReadStatusLines, 3 QueryFirmware,
//             4 TransferLineCheck, 5 FailureReport (QueryFailAddress); 6, 7 as 1
//   bit 3: the reply is already waiting when the exchange starts (else it arrives as soon as the
//          programmer hears the command)
//   bit 4: gang mode    bit 5: the automatic sequence runs    bit 6: an EEPROM device

#include <span>
#include <string>
#include <string_view>

#include "ops/chip_status.h"
#include "shell/program.h"
#include "tests/fuzz/fuzz_program.h"

using trimlex::Program;

namespace {

bool Contains(std::string_view text, std::string_view word) {
  return text.find(word) != std::string_view::npos;
}

void Run(Program& p, uint8_t exchange, std::string_view reply) {
  switch (exchange) {
    case 0: {
      const std::string text = p.Programmer.Drain();
      if (text.size() > 255 || p.Port.DataWaiting()) std::abort();
      break;
    }
    case 2:
      p.Programmer.ReadStatusLines();
      break;
    case 3: {
      trimlex::QueryFirmware(p.Ops());
      const std::string& revision = p.Link.FirmwareRevision;
      if (revision != " unknown" && (revision.size() > 10 || !Contains(revision, "Rev")))
        std::abort();
      break;
    }
    case 4: {
      trimlex::TransferLineCheck(p.Ops(), reply);
      const trimlex::LinkStatus& l = p.Link;
      if ((l.DeviceSecured || l.SocketEmpty || l.ChipFaulty) && !l.TransferFailed) std::abort();
      break;
    }
    case 5:
      trimlex::FailureReport(p.Ops());
      break;
    default:
      trimlex::CollectStatus(p.Ops());
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t modes = data[0];
  const std::span<const uint8_t> reply(data + 1, size - 1);
  const bool waiting = (modes & 0x08) != 0;
  // The collectors take what has arrived when they look, so the reply lands in the ring at once.
  trimlex::fuzz::LineFuzzProgram f(waiting ? std::span<const uint8_t>() : reply, 0);
  Program& p = f.p();
  p.Shell.CurrentDevice = (modes & 0x40) != 0 ? 9 : 1;
  p.Link.GangMode = (modes & 0x10) != 0;
  p.ops.AutoSequenceActive = (modes & 0x20) != 0;
  if (waiting) {
    for (const uint8_t b : reply)
      f.Line.Ring().Push(b);
  }
  // No exchange waits for a key (the notices pause for a time), so the run ends by itself; a
  // ScriptExhausted from here is a hang.
  Run(p, modes & 0x07, std::string_view(reinterpret_cast<const char*>(reply.data()), reply.size()));
  trimlex::fuzz::CheckLinkState(p);
  return 0;
}
