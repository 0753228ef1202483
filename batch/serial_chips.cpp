#include "batch/serial_chips.h"

#include <algorithm>

#include "batch/progress.h"
#include "buffers/buffer_state.h"
#include "buffers/rom_buffer.h"
#include "host/escape.h"

namespace trimlex::batch {

SerialRefusal SerialChips::RefusalOf(const Reservation& r) const {
  const std::string name = "serial scheme " + EscapeControls(run_.Name);
  switch (r.Result) {
    case Reservation::Taken:
      return {};
    case Reservation::RanOut:
      return {Exit::Usage, name + " has run out of numbers"};
    case Reservation::TooLarge:
      return {Exit::Usage, name + ": the next number " + std::to_string(r.Number) +
                               " does not fit in " + std::to_string(run_.Scheme.Length) +
                               " bytes (largest " + std::to_string(LargestFitting(run_.Scheme)) +
                               ")"};
    case Reservation::Fault:
      break;
  }
  return {Exit::File, "production log " + EscapeControls(run_.LogPath) + ": " + r.Problem};
}

std::unique_ptr<SerialChips> SerialChips::Start(const SerialRun& run, std::span<const uint8_t> rom,
                                                SerialRefusal& refusal) {
  refusal = {};
  const std::string problem = SchemeProblem(run.Scheme, rom, run.Overwrite);
  if (!problem.empty()) {
    refusal = {Exit::Usage, problem};
    return nullptr;
  }
  std::string opening;
  std::unique_ptr<SerialLog> log = SerialLog::Open(run.LogPath, opening);
  if (!log) {
    refusal = {Exit::File, "production log " + EscapeControls(run.LogPath) + ": " + opening};
    return nullptr;
  }
  std::unique_ptr<SerialChips> chips(new SerialChips(run, rom, std::move(log)));
  refusal = chips->RefusalOf(
      chips->log_->Next(run.Name, run.Text, run.Scheme, run.Reuse, /*take=*/false));
  if (refusal.Exit != Exit::Pass) return nullptr;
  return chips;
}

SerialRefusal SerialChips::NextChip(BufferState& buf, int romSize, Progress& progress) {
  number_.reset();
  const Reservation r = log_->Next(run_.Name, run_.Text, run_.Scheme, run_.Reuse, /*take=*/true);
  const SerialRefusal refusal = RefusalOf(r);
  if (refusal.Exit != Exit::Pass) return refusal;
  number_ = r.Number;
  std::copy(image_.begin(), image_.end(), buf.RomBuffer.begin());
  PutSerial(run_.Scheme, r.Number, buf.RomBuffer);
  ComputeBufferStatistics(buf, romSize);
  progress.Say("Serial " + std::to_string(r.Number) + ": " +
               SerialBytesText(run_.Scheme, r.Number));
  return {};
}

bool SerialChips::ChipDone(int exitCode, bool chipFailed, const std::string& operationId,
                           std::string& problem) {
  if (!number_) return true;
  const uint64_t number = *number_;
  number_.reset();
  const SerialState state = exitCode == 0              ? SerialState::Used
                            : chipFailed && run_.Reuse ? SerialState::Free
                                                       : SerialState::Burnt;
  return log_->Settle(run_.Name, number, state, operationId, problem);
}

}  // namespace trimlex::batch
