#pragma once
// Serial numbers of a batch run, chip by chip: before a chip is programmed its number is taken
// from the production log and put into a copy of the file's buffer; when the chip's result is
// known the number is settled (used by a chip that passed; burnt, or free for the next chip with
// --serial-failed=reuse, by one that failed; free whatever --serial-failed says when no record
// of the image went to the chip, so it cannot hold the number). The file's own image stays as
// loaded.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "batch/exit_codes.h"
#include "batch/serial_scheme.h"
#include "log/floor_blocks.h"
#include "log/serial_log.h"

namespace trimlex {
struct BufferState;
}

namespace trimlex::batch {

struct Progress;

using prodlog::Reservation;
using prodlog::SerialCounter;
using prodlog::SerialLog;
using prodlog::SerialState;

// Numbers a bench takes from the floor's server at a time, unless --serial-block says otherwise.
inline constexpr int64_t kDefaultSerialBlock = 100;

// The log's counter `name` of the scheme `scheme` written as `text`, fed by the floor's
// `server` (empty: the log's own counter).
SerialCounter CounterOf(const std::string& name, const std::string& text,
                        const SerialScheme& scheme, const std::string& server);

// A serial scheme as the command line gives it.
struct SerialRun {
  SerialScheme Scheme;
  std::string Text;     // the scheme as written
  std::string Name;     // the counter's name: --serial-name, else Text
  std::string LogPath;  // the production log that keeps the counter (or the server's blocks)
  bool Reuse = false;   // a failed chip's number goes to the next chip
  bool Overwrite = false;
  std::string Server = {};  // the floor's server that keeps the counter; empty: the log does
  std::string Bench = {};   // this bench's name, noted with each block the server hands it
  int64_t Block = kDefaultSerialBlock;
};

// What stops a serialized run before any chip work, with its exit status.
struct SerialRefusal {
  batch::Exit Exit = batch::Exit::Pass;
  std::string Reason;  // empty when the run may go on
};

// What becomes of a chip's number: used by a chip that passed; free when the chip never got it,
// or when it failed and `reuse` says so; burnt otherwise.
SerialState SerialFate(bool passed, bool chipFailed, bool sent, bool reuse);

class SerialChips {
 public:
  // Checks the scheme against the file `rom` (the device's ROM size of bytes) and the counter in
  // the log; `refusal` says what stops the run. Nothing when refused. With a floor's server, a
  // bench short of numbers takes a block first; a server that is away is said on `progress`
  // while the bench's blocks still hold numbers.
  static std::unique_ptr<SerialChips> Start(const SerialRun& run, std::span<const uint8_t> rom,
                                            Progress& progress, SerialRefusal& refusal);
  ~SerialChips();

  // Takes the next number for the chip in the socket and puts it into `buf`, a copy of the file's
  // image; says it on the progress line. The refusal when no number can be taken.
  SerialRefusal NextChip(BufferState& buf, int romSize, Progress& progress);
  // Settles the chip's number by its exit status and whether the number was `sent` to the chip,
  // naming the chip's record `operationId` (none when empty); false, with `problem`, when the
  // log did not take it (the number stays reserved and is burnt when next seen). The chip in
  // hand has no number after it.
  bool ChipDone(int exitCode, bool chipFailed, bool sent, const std::string& operationId,
                std::string& problem);

  std::optional<uint64_t> Number() const { return number_; }
  const std::string& Name() const { return run_.Name; }

 private:
  SerialChips(const SerialRun& run, std::span<const uint8_t> rom, std::unique_ptr<SerialLog> log);
  SerialRefusal RefusalOf(const Reservation& r) const;
  SerialRefusal RefusalOf(const prodlog::BlockAnswer& a) const;
  // The next number as the log has it, a block taken first when a server feeds the counter and
  // its blocks here are used up: a block under way is waited for, else one is taken now.
  Reservation Next(bool take);
  // Starts taking a block in the background when fewer numbers than half a block are left.
  void KeepAhead(const Reservation& r, Progress& progress);
  void SayAway(const prodlog::BlockAnswer& a, int64_t left, Progress& progress);

  SerialRun run_;
  SerialCounter counter_;
  std::vector<uint8_t> image_;  // the file's image as loaded
  std::unique_ptr<SerialLog> log_;
  std::unique_ptr<prodlog::BlockTaker> blocks_;    // with a floor's server
  bool toldAway_ = false;                          // the server's absence has been said
  std::optional<prodlog::BlockAnswer> lastBlock_;  // of the last block taken, when no number was
  std::optional<uint64_t> number_;                 // of the chip in hand
};

}  // namespace trimlex::batch
