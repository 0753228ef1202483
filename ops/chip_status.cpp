/*
 * Turns the programmer's replies into the shared state that the chip operations act on: the link
 * status, the notes for the log and the notices at the front end. An operation builds a command,
 * sends it, waits for the reply and then collects the status, in that order. The flags for a
 * secured, faulty or missing chip are only raised here, so they last until a caller clears them,
 * as BlankOrErase does for two of them at its end.
 */
#include "ops/chip_status.h"

#include "link/protocol.h"
#include "link/replies.h"
#include "ops/op_context.h"
#include "ops/result.h"

namespace trimlex {

std::string DeviceCommand(const OpContext& c, std::string_view verb) {
  return DeviceCommandFor(c, FirmwareName(c.Device), verb);
}

std::string DeviceCommandFor(const OpContext& c, std::string_view deviceName,
                             std::string_view verb) {
  // The first argument is a name, not a context, so this picks another overload and does not
  // recurse.
  return DeviceCommandFor(deviceName, c.PackageSuffix, verb);
}

void SendChipCommand(const OpContext& c, std::string_view command, bool& ok) {
  ClearLastResult(c);
  if (c.Programmer.SendChipCommand(command, ok)) c.Link.ResetSeen = true;
  c.Ops.ResultCleared = false;
}

// A gang programmer is not greeted: TERM READY would release the failed sockets it holds.
void ClearLastResult(const OpContext& c) {
  // ResultCleared limits this to one greeting per command: TermReadyHandshake sets it too, so a
  // command right after a greeting sends no second one, and SendChipCommand resets it once the
  // command is out.
  if (!c.Settings.ClearResultFirst || c.Link.GangMode || c.Ops.ResultCleared) return;
  c.Programmer.Announce();
  c.Ops.ResultCleared = true;
}

void WaitForReply(const OpContext& c) {
  // The device's erase wait bounds every command sent through here, blank check and security
  // included.
  c.Programmer.WaitForReply(10 * c.Entry.EraseWaitUnits);
}

void CollectStatus(const OpContext& c) {
  LinkStatus& link = c.Link;
  c.Front.ResetPanel();
  // Set before the exchange, so a result left by an earlier operation does not stand while this
  // one is collected.
  link.LinkState = Link::NoResponse;
  const Reply reply = c.Programmer.CollectStatus(link.GangMode);
  link.LinkState = reply.State;
  if (reply.Secured) link.DeviceSecured = true;
  if (reply.Reset) link.ResetSeen = true;
  if (reply.Foreign) link.ForeignDevice = true;
  if (reply.SocketEmpty) link.SocketEmpty = true;
  if (reply.ChipFaulty) link.ChipFaulty = true;
  // A gang's word is of one socket of several: the gang's result stays the gang's.
  if (reply.SocketEmpty && !link.GangMode) c.Notes.Said(SocketWord::Empty);
  if (reply.ChipFaulty && !link.GangMode) c.Notes.Said(SocketWord::Faulty);
  // The sequence and a gang of sockets go on without stopping at a notice.
  const bool notices = !c.Ops.AutoSequenceActive && !link.GangMode;
  if (reply.SocketEmpty && notices) EmptySocketNotice(c);
  if (reply.ChipFaulty && notices) FaultyChipNotice(c);
}

void TermReadyHandshake(const OpContext& c) {
  LinkStatus& link = c.Link;
  const Announcement announced = c.Programmer.Announce();
  link.ProgrammerPresent = announced.Present;
  link.GangMode = announced.Gang;
  // Without an answer LinkState keeps its old value; callers read ProgrammerPresent to tell.
  if (link.ProgrammerPresent) link.LinkState = Link::Ready;
  c.Ops.ResultCleared = true;
  c.Front.GangBanner(link.GangMode);
}

bool WatchForReset(const OpContext& c) {
  if (!c.Programmer.ResetAnnounced()) return false;
  c.Link.KeepSocketMessage = false;
  c.Link.KeepPartMessage = false;
  TermReadyHandshake(c);
  ShowResult(c);
  return true;
}

void TransferLineCheck(const OpContext& c, std::string_view line) {
  LinkStatus& link = c.Link;
  const TransferWords words = ClassifyTransferLine(line);
  if (words.Failed) link.TransferFailed = true;
  if (words.Secured) link.DeviceSecured = true;
  if (words.SocketEmpty) link.SocketEmpty = true;
  if (words.ChipFaulty) link.ChipFaulty = true;
  if (words.SocketEmpty) c.Notes.Said(SocketWord::Empty);
  if (words.ChipFaulty) c.Notes.Said(SocketWord::Faulty);
}

void QueryFirmware(const OpContext& c) {
  c.Link.FirmwareRevision = c.Programmer.QueryFirmware();
}

void EmptySocketNotice(const OpContext& c) {
  c.Notes.EmptySocket = true;
  c.Front.Tell({.Is = NoticeOf::EmptySocket, .Eeprom = c.Entry.IsEeprom});
  c.Link.KeepSocketMessage = true;
}

void FaultyChipNotice(const OpContext& c) {
  c.Notes.FaultyChip = true;
  c.Front.Tell({.Is = NoticeOf::FaultyChip});
  c.Link.KeepSocketMessage = true;
}

void FailureReport(const OpContext& c) {
  // A secured or faulty chip gets a note and no address query; secured wins when both flags are
  // set.
  if (c.Link.DeviceSecured || c.Link.ChipFaulty) {
    c.Notes.Note = c.Link.DeviceSecured ? FailNote::Secured : FailNote::ChipFault;
    c.Front.Tell({.Is = NoticeOf::FailNote, .Note = *c.Notes.Note});
    return;
  }
  // The programmer holds the address after the one that failed.
  const uint16_t value = QueryFailAddress(c);
  // A reply of 0x0124 gives 0x0123; 0 stays 0, as subtracting would wrap to 0xFFFF.
  c.Notes.FailAddress = static_cast<uint16_t>(value == 0 ? 0 : value - 1);
  c.Front.Tell({.Is = NoticeOf::FailedAt, .Address = *c.Notes.FailAddress});
}

uint16_t QueryFailAddress(const OpContext& c) {
  const std::optional<uint16_t> address = c.Programmer.QueryFailAddress();
  // No answer also returns 0, so TransferFailed is what tells it from a real address 0.
  if (!address) c.Link.TransferFailed = true;
  return address.value_or(0);
}

}  // namespace trimlex
