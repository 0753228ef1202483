// The encryption array: the table goes to the chip as 32-byte records.
#include "ops/encryption_array.h"

#include <string>

#include "buffers/hex_records.h"
#include "host/hex_text.h"
#include "ops/chip_status.h"
#include "ops/op_context.h"
#include "ops/result.h"

namespace trimlex {

namespace {

constexpr int kTableRecordBytes = 32;

// Device 8 has a 64-byte table while its firmware device has a 32-byte one: its table goes out
// under the name of device 3, which has the 64-byte algorithm.
std::string_view EncryptName(const OpContext& c) {
  return c.Device == 8 ? DeviceTable::Entry(3).DisplayName : FirmwareName(c.Device);
}

// One 32-byte table record from index `first`, each byte sent as a text of its own.
void SendTableRecord(const OpContext& c, int first, bool& ok) {
  SerialPort& port = c.Programmer.port();
  port.SendText(":20" + HexText(static_cast<uint16_t>(first), 4) + "00", ok);
  int sum = kTableRecordBytes + first;
  for (int i = first; i < first + kTableRecordBytes; ++i) {
    const uint8_t b = c.Buf.EncryptionBuffer[static_cast<size_t>(i)];
    sum = (sum + b) & 0xFF;
    port.SendText(HexText(b, 2), ok);
  }
  port.SendText(HexText(static_cast<uint16_t>((256 - sum) & 0xFF), 2), ok);
}

void SendTable(const OpContext& c, bool& ok) {
  StartWorking(c);
  c.Front.ClearProgress();
  SendChipCommand(c, DeviceCommandFor(c, EncryptName(c), " ENCRYPT "), ok);
  c.Programmer.Pause(1000);
  SendTableRecord(c, 0, ok);
  c.Programmer.Pause(50);
  if (c.Entry.EncryptionMask == 0x3F) {
    c.Programmer.Pause(100);
    SendTableRecord(c, kTableRecordBytes, ok);
    c.Programmer.Pause(50);
  }
  c.Programmer.port().SendText(kEndRecord, ok);
  c.Programmer.Pause(1000);
}

}  // namespace

Outcome ProgramEncryptionArray(const OpContext& c) {
  OpObserver& front = c.Front;
  const bool autoSeq = c.Ops.AutoSequenceActive;
  BeginStage(c, OpStage::EncryptionArray, autoSeq);
  front.DropTypedKeys();
  front.ResetPanel();
  c.Ops.UserTerminated = false;
  bool ok = true;
  if (LinkUsable(c)) SendTable(c, ok);
  if (ok) {
    CollectStatus(c);
  } else {
    c.Link.LinkState = Link::PcCommsError;
  }
  front.BufferStatus();
  front.ParkCursor();
  ShowOperationResult(c, !c.Buf.BufferHasData);
  if (c.Link.LinkState == Link::Fail) {
    c.Notes.Note = FailNote::Encryption;
    front.Tell({.Is = NoticeOf::FailNote, .Note = FailNote::Encryption});
  }
  front.End(OpStage::EncryptionArray, autoSeq);
  c.Link.SocketEmpty = false;
  c.Link.ChipFaulty = false;
  return OutcomeOf(c.Link, c.Notes, "encryption");
}

}  // namespace trimlex
