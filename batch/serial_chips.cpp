/*
 * Start checks the scheme, opens the log and asks for the next number without taking it, so a run
 * that cannot be numbered ends before the first chip. After that NextChip and ChipDone alternate
 * for each chip, and number_ carries the reserved number from one to the other. With a floor's
 * server, blocks_ fetches further numbers: Next waits for a block when none is left, while
 * KeepAhead fetches one in the background. Without a server blocks_ stays null. The RefusalOf
 * overloads turn what the log or the server answered into an exit status and a sentence.
 */
#include "batch/serial_chips.h"

#include <algorithm>

#include "batch/progress.h"
#include "buffers/buffer_state.h"
#include "buffers/rom_buffer.h"
#include "host/escape.h"

namespace trimlex::batch {

namespace {

// Numbers under which a bench takes its next block: half a block, so that the next one is in
// long before the last number of this one is used.
int64_t LowWater(int64_t block) {
  // Rounded up so that a block of 1 gives 1: with 0 numbers left the next block is still asked
  // for, where plain halving would give 0 and KeepAhead would never start one. A block of 100
  // gives 50, so the request goes out at 49 left.
  return (block + 1) / 2;
}

}  // namespace

SerialCounter CounterOf(const std::string& name, const std::string& text,
                        const SerialScheme& scheme, const std::string& server) {
  return {name, text, scheme.First, scheme.Step, scheme.Last, LargestFitting(scheme), server};
}

SerialChips::SerialChips(const SerialRun& run, std::span<const uint8_t> rom,
                         std::unique_ptr<SerialLog> log)
    : run_(run),
      counter_(CounterOf(run.Name, run.Text, run.Scheme, run.Server)),
      image_(rom.begin(), rom.end()),
      log_(std::move(log)) {
  if (run.Server.empty()) return;
  prodlog::BlockRequest ask;
  ask.Name = run.Name;
  ask.Scheme = run.Text;
  ask.Bench = run.Bench;
  ask.Holder = prodlog::ThisHolder();
  ask.First = static_cast<int64_t>(run.Scheme.First);
  ask.Step = static_cast<int64_t>(run.Scheme.Step);
  ask.Count = run.Block;
  // The server gets one upper bound, the smaller of LAST and what the field holds: two bytes of be
  // without LAST give 65535, and with LAST 5000 they give 5000.
  ask.Highest = static_cast<int64_t>(
      std::min(run.Scheme.Last.value_or(kMaxSerial), LargestFitting(run.Scheme)));
  blocks_ = std::make_unique<prodlog::BlockTaker>(run.LogPath, run.Server, ask);
}

SerialChips::~SerialChips() = default;

// The exit status tells the kinds of trouble apart: Usage where the scheme or the options must
// change, Link where the server gave no numbers, File where the log itself failed.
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
    // Two opposite mix-ups arrive here, told apart by Problem: empty means this log counts the
    // name itself, otherwise Problem holds the server that feeds it.
    case Reservation::Elsewhere:
      if (r.Problem.empty())
        return {Exit::Usage, name +
                                 " is counted in this bench's own log, not by the log server: "
                                 "give the floor's counter another --serial-name"};
      return {Exit::Usage,
              name + " takes its numbers from the log server " + EscapeControls(r.Problem) +
                  (run_.Server.empty() ? ": name that server with --log"
                                       : ": give this server's counter another --serial-name")};
    // lastBlock_ is set when the taker's answer brought no block, and then gives the exact reason.
    // It is empty when blocks did come but the log still had no number after the last try.
    case Reservation::NoBlock:
      if (lastBlock_) return RefusalOf(*lastBlock_);
      return {Exit::Link, name +
                              ": this bench's blocks of numbers from the log server are used "
                              "up: no number can be proved unused"};
    case Reservation::Fault:
      break;
  }
  return {Exit::File, "production log " + EscapeControls(run_.LogPath) + ": " + r.Problem};
}

SerialRefusal SerialChips::RefusalOf(const prodlog::BlockAnswer& a) const {
  // The sign is tested before the cast, since a negative Next would turn into a huge unsigned
  // number. With one byte of bcd (largest 99), Next 100 is reported as too large; with LAST 50,
  // Next 51 is reported as run out.
  if (a.Result == prodlog::BlockAnswer::RanOut)
    return RefusalOf(a.Next >= 0 && static_cast<uint64_t>(a.Next) > LargestFitting(run_.Scheme)
                         ? Reservation{Reservation::TooLarge, static_cast<uint64_t>(a.Next), 0, ""}
                         : Reservation{Reservation::RanOut, 0, 0, ""});
  return {Exit::Link, "serial scheme " + EscapeControls(run_.Name) +
                          ": this bench holds no numbers and the log server gives none (" +
                          EscapeControls(a.Problem) + "): no number can be proved unused"};
}

// Speaks once for each absence: toldAway_ silences repeated faults until an answer other than
// Fault clears it.
void SerialChips::SayAway(const prodlog::BlockAnswer& a, int64_t left, Progress& progress) {
  if (a.Result != prodlog::BlockAnswer::Fault) {
    toldAway_ = false;
    return;
  }
  if (toldAway_) return;
  toldAway_ = true;
  progress.Say("trimlex9: serial scheme " + EscapeControls(run_.Name) +
               ": the log server gives no numbers now (" + EscapeControls(a.Problem) + "); " +
               std::to_string(left) + " left in this bench's block");
}

Reservation SerialChips::Next(bool take) {
  // An answer kept from an earlier call would give RefusalOf the wrong reason.
  lastBlock_.reset();
  Reservation r = log_->Next(counter_, run_.Reuse, take);
  // Other programs of this bench may use up a block taken here before this one gets to it.
  for (int tries = 0; tries < 3 && r.Result == Reservation::NoBlock; ++tries) {
    // Only a NoBlock result leads here, and blocks_ is used untested, so this relies on the log
    // giving NoBlock only to a counter that a server feeds.
    blocks_->Start();
    const prodlog::BlockAnswer a = blocks_->Wait();
    if (a.Result != prodlog::BlockAnswer::Taken) {
      lastBlock_ = a;
      break;
    }
    toldAway_ = false;
    r = log_->Next(counter_, run_.Reuse, take);
  }
  return r;
}

// Never waits: it picks up an answer if one has arrived, then starts the next request if numbers
// run low. A fault is thus reported at a later chip than the one that caused the request.
void SerialChips::KeepAhead(const Reservation& r, Progress& progress) {
  if (!blocks_) return;
  if (const auto answer = blocks_->Collect()) SayAway(*answer, r.Left, progress);
  if (r.Left < LowWater(run_.Block)) blocks_->Start();
}

std::unique_ptr<SerialChips> SerialChips::Start(const SerialRun& run, std::span<const uint8_t> rom,
                                                Progress& progress, SerialRefusal& refusal) {
  refusal = {};
  // The scheme is checked first, so a bad one is refused without the log being opened.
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
  Reservation r = chips->log_->Next(chips->counter_, run.Reuse, /*take=*/false);
  // The other results are refusals that a new block would not cure, so they go straight to
  // RefusalOf.
  const bool usable = r.Result == Reservation::Taken || r.Result == Reservation::NoBlock;
  if (chips->blocks_ && usable && r.Left < LowWater(run.Block)) {
    // Before any chip work the block is waited for: a bench that holds numbers still goes on
    // without it, one that holds none cannot.
    if (r.Result == Reservation::Taken) {
      chips->blocks_->Start();
      chips->SayAway(chips->blocks_->Wait(), r.Left, progress);
      // Asked again because the wait may have changed what the log holds; the refusal below must
      // rest on the present state.
      r = chips->log_->Next(chips->counter_, run.Reuse, /*take=*/false);
    } else {
      r = chips->Next(/*take=*/false);
    }
  }
  refusal = chips->RefusalOf(r);
  if (refusal.Exit != Exit::Pass) return nullptr;
  return chips;
}

SerialRefusal SerialChips::NextChip(BufferState& buf, int romSize, Progress& progress) {
  // Cleared before anything can fail, so that a ChipDone after a refusal does not settle the
  // previous chip's number.
  number_.reset();
  const Reservation r = Next(/*take=*/true);
  const SerialRefusal refusal = RefusalOf(r);
  if (refusal.Exit != Exit::Pass) return refusal;
  KeepAhead(r, progress);
  number_ = r.Number;
  // The whole image is restored, not just the serial field, so nothing of the previous chip's
  // buffer remains where the image reaches. The buffer must be at least as long as image_. The
  // statistics come after PutSerial because they have to cover the number too.
  std::copy(image_.begin(), image_.end(), buf.RomBuffer.begin());
  PutSerial(run_.Scheme, r.Number, buf.RomBuffer);
  ComputeBufferStatistics(buf, romSize);
  progress.Say("Serial " + std::to_string(r.Number) + ": " +
               SerialBytesText(run_.Scheme, r.Number));
  return {};
}

// With `reuse`, a number that was sent is freed only if the chip itself failed. A run that ended
// otherwise after sending, with chipFailed false, burns it, since that chip may hold the number.
SerialState SerialFate(bool passed, bool chipFailed, bool sent, bool reuse) {
  if (passed) return SerialState::Used;
  return !sent || (chipFailed && reuse) ? SerialState::Free : SerialState::Burnt;
}

bool SerialChips::ChipDone(int exitCode, bool chipFailed, bool sent, const std::string& operationId,
                           std::string& problem) {
  if (!number_) return true;
  const uint64_t number = *number_;
  // Forgotten before the log is asked, so a second call settles nothing even if this one fails.
  number_.reset();
  const SerialState state = SerialFate(exitCode == 0, chipFailed, sent, run_.Reuse);
  return log_->Settle(run_.Name, number, state, operationId, problem);
}

}  // namespace trimlex::batch
