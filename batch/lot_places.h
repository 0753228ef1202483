#pragma once
// The places of a production lot. A lot's count is a budget that every run of it shares: before
// a chip's work the run takes the chip's place, and when the chip's result is known it keeps the
// place (the chip counts) or gives it back. Runs on one PC take their places in one transaction
// of the bench's log, so two runs never take one place. With a floor's server the server keeps
// the budget of every bench: a bench takes a few places ahead of its chips and keeps them in its
// log, so that a short absence of the server does not stop it, and hands back those it did not
// use when the run ends. A place held by a run that is gone (a kill, a power cut) is freed when
// the log next sees it, by the rule of the serial numbers (ThisHolder, HolderAlive): the chip in
// hand had no result, and the places held ahead go back to the server.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "batch/chip_commands.h"
#include "batch/lot_tally.h"
#include "batch/serial_chips.h"
#include "log/production_log.h"

namespace trimlex::batch {

struct Progress;

// Places a bench holds ahead of its chips when a floor's server keeps the lot.
inline constexpr int64_t kPlacesAhead = 2;

// The answer of taking or settling places.
struct LotPlace {
  // Full: the lot has no place left for this run. Away: a server keeps the lot, this bench
  // holds no place ahead and the server cannot be reached.
  enum Kind { Taken, Full, Away, Fault } Result = Fault;
  int64_t Left = 0;     // places this run may still take: free ones and its own held ahead
  int64_t Done = 0;     // chips the lot counted, as far as this bench knows
  int64_t Ahead = 0;    // with a server: places this run holds ahead of its chips
  std::string Problem;  // the log's words for a fault, or why the server gave no places
};

class LotPlaces {
 public:
  // The places of the lot `lot` in the bench's log (and its server) of `log`; `earlier` chips of
  // the lot were counted in the log before places were kept (the lot's first run of this
  // program counts them once). Nothing, with `problem`, when the log cannot be opened.
  static std::unique_ptr<LotPlaces> Open(const LotRun& lot, const prodlog::LogSettings& log,
                                         int64_t earlier, std::string& problem);
  // Hands the places held ahead back to the server.
  ~LotPlaces();
  LotPlaces(const LotPlaces&) = delete;
  LotPlaces& operator=(const LotPlaces&) = delete;

  // Takes `places` places for the chips going in (the server asked first when the places held
  // ahead run short).
  LotPlace Take(int64_t places);
  // Settles `settled` of the places taken (all that are at work when none is given): `counted`
  // of them are kept by chips that counted, the others go back. A station's slots settle the
  // place of their own chip while the others' chips are still at work.
  LotPlace Settle(int64_t counted, std::optional<int64_t> settled = std::nullopt);

  // The run loop's calls. Before a chip: its place, or what stops the run (`NoneLeft`: the lot
  // has no place left, which ends the run as a lot complete at its start); `tally` learns the
  // places other runs hold. A server's absence is said once on `progress` while places held
  // ahead still serve.
  struct Refusal {
    batch::Exit Exit = batch::Exit::Pass;
    std::string Reason;
    bool NoneLeft = false;
  };
  Refusal ChipIn(LotTally& tally, Progress& progress);
  // After the chip: its place is kept when the tally `counted` it, else it goes back; `tally`
  // learns the places other runs hold.
  void ChipOver(bool counted, LotTally& tally, Progress& progress);
  // What ends a run whose lot has no place left for it: "Lot L1 is complete: passed 3, failed 1,
  // left 0", or while other runs hold places, "Lot L1 has no place left: ... (2 held by other
  // runs)".
  std::string NoneLeft(const LotTally& tally) const;

 private:
  struct Own {
    int64_t Places = 0, Done = 0, AtWork = 0;
  };
  LotPlaces(const LotRun& lot, const prodlog::LogSettings& log, int64_t earlier, prodlog::Db db);
  LotPlace TakeHere(int64_t places);
  // Tells the server the figures of this run and of gone runs of this bench, asking for
  // `want` places in all for this run; false, with `problem`, when the server cannot be reached.
  bool TellServer(int64_t want, std::string& problem);
  bool FreeGone(std::string& problem);
  bool ReadOwn(Own& own, std::string& problem);
  LotPlace Answer(const Own& own, std::string& problem);

  LotRun lot_;
  std::string server_, bench_, holder_, path_;
  int64_t earlier_;
  prodlog::Db db_;
  // The server's figures at its last answer: the places other holders had, their chips counted.
  int64_t others_ = 0, doneElsewhere_ = 0;
  int64_t done_ = 0;  // the lot's chips counted, at the last answer
  bool toldAway_ = false;
  bool took_ = false;
};

// The places and the tally of one run of a lot, taken and settled by the chips of one port or by
// those of every slot of a station at once: each call holds the lock, so the slots count against
// the lot's one budget and its one tally.
class RunLot {
 public:
  RunLot(std::unique_ptr<LotPlaces> places, const LotTally& tally)
      : places_(std::move(places)), tally_(tally) {}

  LotPlaces::Refusal ChipIn(Progress& progress);
  // Counts the chip that ended with `code` and `cause` and settles its place; the tally after.
  LotTally ChipOver(int code, std::string_view cause, Progress& progress);
  LotTally Tally() const;
  std::string NoneLeft() const;

 private:
  mutable std::mutex mutex_;
  std::unique_ptr<LotPlaces> places_;
  LotTally tally_;
};

}  // namespace trimlex::batch
