// The verify step by reading the chip back and comparing it with the ROM buffer.
#include "ops/verify_read_back.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "buffers/rom_buffer.h"
#include "ops/chip_status.h"
#include "ops/op_context.h"
#include "ops/program_verify.h"
#include "ops/read_device.h"
#include "ops/result.h"

namespace trimlex {

namespace {

// The first address below the ROM size where the chip's byte differs from the buffer's, among
// those compared: every one, or only the buffer's defined (not 0xFF) bytes.
std::optional<int32_t> FirstDifference(const OpContext& c, const std::vector<uint8_t>& chip) {
  const bool everyByte = c.Settings.VerifyAll || c.Settings.Encrypting;
  for (int32_t a = 0; a < c.Entry.RomSize; ++a) {
    const uint8_t held = c.Buf.RomBuffer[static_cast<size_t>(a)];
    if ((everyByte || held != 0xFF) && chip[static_cast<size_t>(a)] != held) return a;
  }
  return std::nullopt;
}

// The link state after the read: a stop by the user or a word of the programmer about the
// socket fails the operation as such; any other gap in the read is the line's; a whole read is
// judged by its comparison.
void JudgeReadBack(const OpContext& c, const std::vector<uint8_t>& chip) {
  LinkStatus& l = c.Link;
  if (c.Ops.UserTerminated || l.SocketEmpty || l.ChipFaulty) {
    l.LinkState = Link::Fail;
  } else if (l.TransferFailed) {
    l.LinkState = Link::CommsError;
  } else if (const std::optional<int32_t> at = FirstDifference(c, chip)) {
    l.LinkState = Link::Fail;
    c.Notes.FailAddress = static_cast<uint16_t>(*at);
    c.Notes.ChipByte = chip[static_cast<size_t>(*at)];
  } else {
    l.LinkState = Link::Complete;
  }
}

void ReadBackAndCompare(const OpContext& c) {
  std::vector<uint8_t> chip(static_cast<size_t>(c.Entry.RomSize), 0xFF);
  RomTarget target{chip, c.Entry.RomSize, {}};
  if (c.Settings.Encrypting) target.Decrypt = CurrentKey(c.Buf, c.Entry);
  StartWorking(c);
  c.Link.TransferFailed = false;
  ReadChipInto(c, target, false, OpStage::Verifying);
  JudgeReadBack(c, chip);
  if (c.Link.SocketEmpty) EmptySocketNotice(c);
  if (c.Link.ChipFaulty) FaultyChipNotice(c);
}

}  // namespace

Outcome VerifyByReadBack(const OpContext& c) {
  const bool hasData = c.Buf.BufferHasData;
  if (VerifyBegins(c)) ReadBackAndCompare(c);
  c.Front.End(OpStage::Verifying, c.Ops.AutoSequenceActive);
  ShowOperationResult(c, !hasData);
  NoteVerifyAbort(c);
  return VerifyOutcome(c);
}

Outcome VerifyChip(const OpContext& c) {
  return c.Settings.VerifyByReadBack && !c.Link.GangMode ? VerifyByReadBack(c) : VerifyDevice(c);
}

}  // namespace trimlex
