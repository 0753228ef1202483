// Placeholder until the programmer link lands: a programmer that never answers.
#include "link/protocol.h"
#include "link/status.h"
#include "shell/program.h"

namespace trimlex {
// The verb comes back bare, without a device name or command prefix, since nothing of the Program
// is read.
std::string DeviceCommand(const Program&, std::string_view verb) {
  return std::string(verb);
}
std::string DeviceCommandFor(const Program&, std::string_view, std::string_view verb) {
  return std::string(verb);
}
void SendCommand(Program&, std::string_view) {}
void WaitForReply(Program&) {}
void HoldFail(Program&) {}
void ReleaseFail(Program&) {}
// Only the pause is kept; no word goes out before it.
void SayGoodbye(Program& p) {
  p.con.DelayMs(100);
}
// The empty text is what a silent line gives, so a search for words in it finds none.
std::string DrainReply(Program&) {
  return {};
}
void ReadStatusLines(Program&) {}
void ClassifyStatusLine(Program&, std::string_view) {}
void CollectStatus(Program&) {}
void TermReadyHandshake(Program&) {}
bool WatchForReset(Program&) {
  return false;
}
void TransferLineCheck(Program&, std::string_view) {}
// Sets the same text that LinkStatus starts with, leading space included.
void QueryFirmware(Program& p) {
  p.link.FirmwareRevision = " unknown";
}
void FirmwareTooOldScreen(Program&) {}
void EmptySocketScreen(Program&) {}
void FaultyChipScreen(Program&) {}
void FailureReport(Program&) {}
uint16_t QueryFailAddress(Program&) {
  return 0;
}
void ClearProgressField(Program&) {}
}  // namespace trimlex
