/*
 * Stands in for the operator and the screen while a batch command runs: questions are answered
 * from settings fixed beforehand, and the operation's events drive the progress display. Begin
 * notes the stage that Record later consults, and PassOver counts the passes that AutoStart
 * consults. BytesToSend works out a stage's total by building the same kind of records and adding
 * up their lengths.
 */
#include "batch/batch_front.h"

#include "batch/progress.h"
#include "buffers/buffer_state.h"
#include "buffers/hex_records.h"
#include "buffers/rom_buffer.h"
#include "host/hex_text.h"

namespace trimlex::batch {

namespace {

const char* StageName(OpStage stage) {
  switch (stage) {
    case OpStage::Programming:
      return "program";
    case OpStage::Verifying:
      return "verify";
    case OpStage::Reading:
      return "read";
    case OpStage::Erasing:
      return "erase";
    case OpStage::BlankCheck:
      return "blank check";
    case OpStage::SecurityBit:
      return "security";
    case OpStage::SecureEncryption:
      return "lock array";
    case OpStage::EncryptionArray:
      return "array";
  }
  return "";
}

// The data bytes of the records a stream builds from `source`.
long StreamBytes(const RecordSource& source, int maxBytes) {
  // The cursor carries the position from one record to the next; the loop ends at the end record,
  // which adds nothing.
  long bytes = 0;
  int32_t cursor = 0;
  for (std::string r = BuildRecord(source, cursor, maxBytes); r != kEndRecord;
       r = BuildRecord(source, cursor, maxBytes))
    bytes += RecordLength(r);
  return bytes;
}

}  // namespace

long RecordLength(std::string_view record) {
  const std::string kept = FilterRecordLine(record);
  const size_t colon = kept.find(':');
  // The two characters after the colon are the data byte count in hexadecimal: ":20..." gives 32.
  // A line without a colon, cut short before both digits, or with digits that are not hexadecimal
  // counts as 0.
  if (colon == std::string::npos || kept.size() < colon + 3) return 0;
  return HexValue(std::string_view(kept).substr(colon + 1, 2)).value_or(0);
}

// As the streams build their records: programming sends the defined runs in 32-byte records,
// verifying 64-byte records of every byte or of the defined runs, every byte when encrypted.
long BytesToSend(const BufferState& buf, const DeviceEntry& device, const OpSettings& settings,
                 OpStage stage) {
  switch (stage) {
    case OpStage::Reading:
      return device.RomSize;
    case OpStage::Programming:
      return StreamBytes({RomBytes(buf, device), RecordBytes::DefinedRuns, {}}, 32);
    case OpStage::Verifying: {
      RecordSource source{RomBytes(buf, device),
                          settings.VerifyAll ? RecordBytes::All : RecordBytes::DefinedRuns,
                          {}};
      if (settings.Encrypting) source.Encrypt = CurrentKey(buf, device);
      return StreamBytes(source, 64);
    }
    // The remaining stages have no data bytes to count.
    default:
      return 0;
  }
}

bool BatchFront::Interrupted() const {
  // Without an interrupt flag to watch, a run counts as never interrupted.
  return answers_.Interrupted != nullptr && answers_.Interrupted->load() != 0;
}

void BatchFront::Begin(OpStage stage, bool) {
  // Must be set before records arrive, since Record decides by it whether they are image data.
  stage_ = stage;
  if (StepBegun) StepBegun(StageName(stage));
  // Planned is optional; without it the progress starts with a total of 0.
  progress_.Begin(StageName(stage), Planned ? Planned(stage) : 0);
}

void BatchFront::End(OpStage, bool) {
  progress_.End();
}

void BatchFront::Record(std::string_view record) {
  // Only a data record of the programming stage sets the flag. Verify records and a lone end
  // record do not, and nothing here clears it again.
  if (stage_ == OpStage::Programming && record != kEndRecord) ImageSent = true;
  progress_.Sent(RecordLength(record));
}

Answer BatchFront::Ask(const Query& q) {
  const auto yes = [](bool y) { return y ? Answer::Yes : Answer::No; };
  switch (q.Is) {
    case Question::SureToProgram:
    case Question::SureOfSecurity:
      return Answer::Yes;
    case Question::StreamAbort:
    case Question::KeyWaiting:
    case Question::EscapeWaiting:
      // These are polled with no one at the keys, so only an interrupt makes the answer yes.
      return yes(Interrupted());
    case Question::ReadKey:
    case Question::HelpThenReadKey:
      // No key ever comes: the answer is None until an interrupt turns it into Abort.
      return Interrupted() ? Answer::Abort : Answer::None;
    case Question::ForeignPart:
      return yes(answers_.IdentifyOff);
    case Question::FlushPartialRead:
      return Answer::No;
    case Question::AutoStart:
      return AutoStart();
    case Question::SecurityOption:
      return yes(answers_.Security);
    case Question::SecureEncryption:
      return yes(answers_.SecureArray);
  }
  return Answer::NotAsked;
}

Answer BatchFront::AutoStart() {
  // The first pass starts without asking for a chip. Later ones need Repeat and a NextChip that
  // returns true; NextChip is not called when Repeat is off.
  const bool next = passes_ == 0 || (answers_.Repeat && NextChip && NextChip());
  // Interrupted is read after NextChip returns, so an interrupt during that call still quits.
  // ChipIn is asked last, and without it the chip is taken to be in.
  const bool quit = !next || Interrupted() || (ChipIn && !ChipIn());
  return quit ? Answer::Quit : Answer::Yes;
}

void BatchFront::PassOver(const Outcome* pass) {
  // A pass without an outcome counts too, so the next AutoStart treats it as a repeat; only the
  // callback is skipped.
  ++passes_;
  if (pass != nullptr && passOver) passOver(*pass);
}

}  // namespace trimlex::batch
