#pragma once
// The noise campaign: chip operations in virtual time through a noisy line at a series of fault
// rates, each judged against the simulator's true chip contents. Every operation is drawn from
// the campaign's seed and its own number, so any one of them can be run again alone.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "bench/rig/chip_rig.h"

namespace trimlex::rig {

// The line and chip of one row of the table: random noise at a rate (flips per bit, losses,
// doubles and stalls per byte), or a burst of noise, or a slow chip.
struct Condition {
  std::string Name;
  double Rate = 0;
  bool Burst = false;     // a burst of 1 to 64 bytes at one of the first 2000 bytes, one way
  bool SlowChip = false;  // the chip work takes 1 to 3 times as long
  bool Gang = false;      // a gang programmer of four sockets
};

std::vector<Condition> StandardConditions();

struct CampaignConfig {
  uint64_t Seed = 1;
  int64_t OpsPerRate = 100;  // operations per condition
  std::vector<Condition> Conditions = StandardConditions();
  double LargeShare = 0.1;       // of the operations on the 48 KB part; the rest on the 4 KB parts
  int StallMs = 200;             // length of a stall
  bool VerifyByReadBack = true;  // RigSetup::VerifyByReadBack of every operation
};

// One operation of the campaign, as drawn.
struct CampaignOp {
  OpKind Kind = OpKind::ProgramVerify;
  RigSetup Setup;
  std::vector<uint8_t> Image;  // the buffer (program, verify, auto)
  std::vector<uint8_t> Chip;   // the chip in the socket before the operation
};
CampaignOp DrawOp(const CampaignConfig& config, size_t condition, int64_t index);

struct RateRow {
  std::string Name;
  int64_t Ops = 0;
  std::array<int64_t, kShownKinds> Shown{};  // by what the operator was shown
  int64_t Silent = 0;          // a pass shown while the chip or buffer is not as shown
  int64_t SilentNoResult = 0;  // of which the status reply named no result (lamp test)
  int64_t SilentUnheard = 0;   // of the others, a chip command the programmer never heard
  int64_t Hangs = 0;
  int64_t Crashes = 0;
  int64_t Faults = 0;  // injected faults
  std::array<int64_t, kOpKinds> OpsByKind{};
  std::array<int64_t, kOpKinds> SilentByKind{};
};

struct CampaignResult {
  std::vector<RateRow> Rows;
  std::vector<std::string> Findings;  // each silent corruption, hang and crash, replayable
  int64_t SilentTotal() const;
  // Silent corruptions that neither the missing result word nor an unheard command explains.
  int64_t SilentUnexplained() const;
  // Silent corruptions the batch command shows: all but those without a result word.
  int64_t SilentBatch() const;
  int64_t HangsTotal() const;
  int64_t CrashesTotal() const;
  int64_t OpsTotal() const;
};

// How long each kind of operation takes on each device, with each verify, on a clean line with the
// largest image the campaign draws: the protocol's own time for it, measured once.
class CleanTimes {
 public:
  int64_t Us(OpKind kind, const RigSetup& setup);

 private:
  std::map<std::tuple<int, int, bool>, int64_t> known_;
};

// The outcome of one drawn operation; `faults` and `wire`, when given, receive the faults
// injected and the transcript.
OpOutcome RunOp(const CampaignConfig& config, const CampaignOp& op, CleanTimes& times,
                int64_t* faults = nullptr, std::string* wire = nullptr);
CampaignResult RunCampaign(const CampaignConfig& config);
// The table: one row per rate.
std::string FormatTable(const CampaignResult& result);

}  // namespace trimlex::rig
