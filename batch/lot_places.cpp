/*
 * Shares out the places of a lot among the runs that work on it, so that a chip is started only
 * when a place is held for it. A run has its own row in the log's `lots` table, with its places,
 * its chips done and its chips at work. RunLot locks, then calls ChipIn before a chip and ChipOver
 * after it; these change the row through Take and Settle, in transactions. Without a server the
 * free places are the lot's count less the sum of the rows' places. With one, TellServer fetches
 * places ahead and chips draw on those. The destructor hands back what is unused.
 */
#include "batch/lot_places.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <vector>

#include "batch/lot_tally.h"
#include "batch/progress.h"
#include "host/escape.h"
#include "log/floor_server.h"
#include "log/log_time.h"
#include "log/serial_log.h"
#include "log/sqlite_store.h"

namespace trimlex::batch {

namespace {

// How long a transaction waits for another program's before it gives up.
constexpr int kBusyTimeoutMs = 10000;
// The holder of a bench's chips of a lot counted before places were kept.
constexpr const char* kEarlier = "earlier runs";

using prodlog::EndTransaction;
using prodlog::Exec;
using prodlog::Prepare;
using prodlog::Step;

// A lot's rows in the bench's log: ?1 the job's hash, ?2 the server ('' for the log's own).
constexpr const char* kLotRows = " FROM lots WHERE job_sha256 = ?1 AND server = ?2";

// Runs `body` between BEGIN IMMEDIATE and EndTransaction; when the BEGIN fails the body is not
// run. IMMEDIATE takes SQLite's write lock before the body reads: with a plain BEGIN two runs
// could both read the last place as free before either wrote.
template <typename Body>
bool InTransaction(sqlite3* db, std::string& problem, const Body& body) {
  return Exec(db, "BEGIN IMMEDIATE", problem) && EndTransaction(db, body(), problem);
}

std::string Now() {
  return prodlog::UtcText(std::time(nullptr));
}

// Makes a string of its own, since callers keep the text past the next row, and SQLite's column
// text does not outlast that step.
std::string TextAt(sqlite3_stmt* s, int column) {
  return std::string(prodlog::Text(s, column));
}

// A holder's row of a lot, as the server is told it.
struct HolderRow {
  std::string Bench, Holder;
  // TellServer also uses Done and AtWork as a condition: a row whose figures have moved on since
  // they were read is not marked as known to the server.
  int64_t Places = 0, Done = 0, AtWork = 0;
};

}  // namespace

// Writes nothing to the log: the run's row is made by the first TakeHere, and `bench_` with
// `holder_` is how later statements find it.
LotPlaces::LotPlaces(const LotRun& lot, const prodlog::LogSettings& log, int64_t earlier,
                     prodlog::Db db)
    : lot_(lot),
      server_(log.Server),
      bench_(log.Bench),
      holder_(prodlog::ThisHolder()),
      path_(log.Path),
      earlier_(earlier),
      db_(std::move(db)) {}

std::unique_ptr<LotPlaces> LotPlaces::Open(const LotRun& lot, const prodlog::LogSettings& log,
                                           int64_t earlier, std::string& problem) {
  // The error of creating the folder is dropped, as the opening that follows decides. A bare file
  // name has an empty parent path and needs no folder.
  std::error_code ignored;
  const std::filesystem::path folder = std::filesystem::path(log.Path).parent_path();
  if (!folder.empty()) std::filesystem::create_directories(folder, ignored);
  prodlog::Db db = prodlog::OpenLogDb(log.Path, problem);
  if (!db) return nullptr;
  prodlog::WaitWhenBusy(db.get(), kBusyTimeoutMs);
  return std::unique_ptr<LotPlaces>(new LotPlaces(lot, log, earlier, std::move(db)));
}

// Chips still at work have no result, so they are settled as not counted. With a server their
// places then count as held ahead, and asking for just `own.Done` gives those back too. The row is
// read again because Settle changed it. A failure here is not reported; the row stays marked as
// unknown to the server, for a later run to tell.
LotPlaces::~LotPlaces() {
  if (!took_) return;
  Own own;
  std::string problem;
  if (ReadOwn(own, problem) && own.AtWork > 0) Settle(0);
  if (!server_.empty() && ReadOwn(own, problem)) TellServer(own.Done, problem);
}

// Takes back the unused places of runs whose process is gone, for example places 7, done 4, at
// work 1 become 4, 4, 0. It must run inside the caller's transaction, before free places are
// counted. This run's row and the row of earlier runs are left out.
bool LotPlaces::FreeGone(std::string& problem) {
  const prodlog::StatementHandle s =
      Prepare(db_.get(),
              std::string("SELECT bench, holder") + kLotRows +
                  " AND holder NOT IN (?3, ?4) AND (at_work > 0 OR places > done)",
              problem);
  if (!s) return false;
  prodlog::Bind(s.get(), 1, lot_.JobSha256);
  prodlog::Bind(s.get(), 2, server_);
  prodlog::Bind(s.get(), 3, holder_);
  prodlog::Bind(s.get(), 4, kEarlier);
  // The gone holders are gathered first and updated after the loop, so that the table is not
  // changed under the SELECT that walks it.
  std::vector<std::pair<std::string, std::string>> gone;
  prodlog::Stepped at;
  while ((at = prodlog::NextRow(s.get(), problem)) == prodlog::Stepped::Row)
    if (!prodlog::HolderAlive(TextAt(s.get(), 1)))
      gone.emplace_back(TextAt(s.get(), 0), TextAt(s.get(), 1));
  if (at == prodlog::Stepped::Fault) return false;
  // The chip a gone run had in hand has no result; the places it held ahead are no one's.
  for (const auto& [bench, holder] : gone)
    if (!Step(db_.get(),
              "UPDATE lots SET places = done, at_work = 0, server_knows = (server = ''), "
              "updated_utc = ?5 WHERE job_sha256 = ?1 AND server = ?2 AND bench = ?3 "
              "AND holder = ?4",
              problem, lot_.JobSha256, server_, bench, holder, Now()))
      return false;
  return true;
}

// Having no row is no failure: `own` is then all zeros and the result true. False means the log
// could not be read.
bool LotPlaces::ReadOwn(Own& own, std::string& problem) {
  const prodlog::StatementHandle s = Prepare(
      db_.get(),
      std::string("SELECT places, done, at_work") + kLotRows + " AND bench = ?3 AND holder = ?4",
      problem);
  if (!s) return false;
  prodlog::Bind(s.get(), 1, lot_.JobSha256);
  prodlog::Bind(s.get(), 2, server_);
  prodlog::Bind(s.get(), 3, bench_);
  prodlog::Bind(s.get(), 4, holder_);
  own = {};
  const prodlog::Stepped at = prodlog::NextRow(s.get(), problem);
  if (at == prodlog::Stepped::Row)
    own = {prodlog::Int(s.get(), 0), prodlog::Int(s.get(), 1), prodlog::Int(s.get(), 2)};
  return at != prodlog::Stepped::Fault;
}

// Works out the lot's figures after the caller's change, within the same transaction. `Result`
// becomes Taken only when the figures could be had; callers take anything else as a fault.
LotPlace LotPlaces::Answer(const Own& own, std::string& problem) {
  LotPlace p;
  if (!server_.empty()) {
    // `others_` is from the server's last answer, and this run's part is counted by chips, not by
    // places held. With a count of 100, 83 held by others, 10 done and 1 at work, 6 are left; if
    // the row holds 14 places, 3 of them are ahead.
    p.Left = std::max<int64_t>(0, lot_.Count - others_ - own.Done - own.AtWork);
    p.Done = doneElsewhere_ + own.Done;
    p.Ahead = own.Places - own.Done - own.AtWork;
    p.Result = LotPlace::Taken;
    return p;
  }
  // The sum is over the rows of all holders, this run's included. It is NULL when there are no
  // rows, which value_or turns into 0.
  const auto taken = Step(db_.get(), (std::string("SELECT sum(places)") + kLotRows).c_str(),
                          problem, lot_.JobSha256, server_);
  const auto done = taken ? Step(db_.get(), (std::string("SELECT sum(done)") + kLotRows).c_str(),
                                 problem, lot_.JobSha256, server_)
                          : std::nullopt;
  if (!done) return p;
  p.Left = std::max<int64_t>(0, lot_.Count - taken->value_or(0));
  p.Done = done->value_or(0);
  p.Result = LotPlace::Taken;
  return p;
}

// Tries to take places from this log alone, without asking the server. Checking for room and
// taking it are one transaction, so that no other run can take the same place in between.
LotPlace LotPlaces::TakeHere(int64_t places) {
  LotPlace p;
  std::string& problem = p.Problem;
  const bool ok = InTransaction(db_.get(), problem, [&] {
    // ?8 fills both places and done: 0 for this run's new row, `earlier_` for the row of earlier
    // runs, whose chips hold their places for good. OR IGNORE leaves a row that is already there
    // as it is, so this can run at every take.
    const char* insert =
        "INSERT OR IGNORE INTO lots (job_sha256, job, lot, count, server, bench, holder, "
        "places, done, at_work, server_knows, updated_utc) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?8, 0, ?9, ?10)";
    const int64_t count = lot_.Count;
    if (!FreeGone(problem) ||
        !Step(db_.get(), insert, problem, lot_.JobSha256, lot_.JobName, lot_.Lot, count, server_,
              bench_, holder_, int64_t{0}, int64_t{server_.empty() ? 1 : 0}, Now()))
      return false;
    // The log's chips of the lot from before places were kept, counted once (by the first run).
    if (server_.empty() &&
        !Step(db_.get(), insert, problem, lot_.JobSha256, lot_.JobName, lot_.Lot, count, server_,
              std::string(), kEarlier, earlier_, int64_t{1}, Now()))
      return false;
    Own own;
    if (!ReadOwn(own, problem)) return false;
    p = Answer(own, problem);
    if (p.Result != LotPlace::Taken) return false;
    // Without a server a chip needs a free place of the lot; with one it needs a place already
    // granted to this run, even when the lot itself has room.
    const bool room = server_.empty() ? p.Left >= places : p.Ahead >= places;
    // Full is an answer and not a fault, so the body returns true; false would have it turned into
    // Fault below.
    if (!room) {
      p.Result = LotPlace::Full;
      return true;
    }
    // Without a server the place is new, so places and at_work both grow. With one it was granted
    // before, and only at_work grows: places 14, done 10, at work 0 go from 4 ahead to 3.
    if (!Step(db_.get(),
              "UPDATE lots SET places = places + ?5, at_work = at_work + ?6, "
              "server_knows = (server = ''), updated_utc = ?7 WHERE job_sha256 = ?1 "
              "AND server = ?2 AND bench = ?3 AND holder = ?4",
              problem, lot_.JobSha256, server_, bench_, holder_,
              server_.empty() ? places : int64_t{0}, places, Now()))
      return false;
    own.Places += server_.empty() ? places : 0;
    own.AtWork += places;
    p = Answer(own, problem);
    return p.Result == LotPlace::Taken;
  });
  // This also covers a transaction that fails at its end, after the body had already set Taken.
  if (!ok) p.Result = LotPlace::Fault;
  took_ = true;
  return p;
}

// Asks the server only when the places ahead are short or used up. A chip that got its place keeps
// it even if the server cannot be reached: the result stays Taken, with the reason in `Problem`.
LotPlace LotPlaces::Take(int64_t places) {
  LotPlace p = TakeHere(places);
  if (server_.empty() || p.Result == LotPlace::Fault) return p;
  const bool lacking = p.Result == LotPlace::Full;
  if (!lacking && p.Ahead >= kPlacesAhead) return p;
  Own own;
  std::string away;
  if (!ReadOwn(own, away)) {
    p.Result = LotPlace::Fault;
    p.Problem = away;
    return p;
  }
  // The wanted figure is the run's total, not an addition, so asking twice does not add up. A
  // place just taken is already in `own.AtWork`; one that was lacking is added here. With 40 done,
  // none at work and 1 lacking, it is 41 plus kPlacesAhead.
  const bool told = TellServer(own.Done + own.AtWork + (lacking ? places : 0) + kPlacesAhead, away);
  if (!lacking) {
    p.Problem = told ? "" : away;
    return p;
  }
  if (!told) return {LotPlace::Away, p.Left, p.Done, p.Ahead, away};
  // The places granted are in the row now, and the second try decides. It can still be Full when
  // the server gave too few.
  return TakeHere(places);
}

// Tells the server the figures of gone runs and of this one, and stores the places it grants. The
// figures are read in one transaction and the answers written in another, so that the log is not
// locked during the calls to the server. Any failure on the way leaves this run's row marked as
// unknown to the server.
bool LotPlaces::TellServer(int64_t want, std::string& problem) {
  std::vector<HolderRow> rows;
  Own own;
  const bool read = InTransaction(db_.get(), problem, [&] {
    // Should this run end while the server changes its figures, they are told again.
    if (!FreeGone(problem) ||
        !Step(db_.get(),
              "UPDATE lots SET server_knows = 0 WHERE job_sha256 = ?1 AND server = ?2 "
              "AND bench = ?3 AND holder = ?4",
              problem, lot_.JobSha256, server_, bench_, holder_) ||
        !ReadOwn(own, problem))
      return false;
    const prodlog::StatementHandle s =
        Prepare(db_.get(),
                std::string("SELECT bench, holder, done") + kLotRows +
                    " AND server_knows = 0 AND holder <> ?3",
                problem);
    if (!s) return false;
    prodlog::Bind(s.get(), 1, lot_.JobSha256);
    prodlog::Bind(s.get(), 2, server_);
    prodlog::Bind(s.get(), 3, holder_);
    prodlog::Stepped at;
    // Rows of other live runs are passed over, since each tells its own. FreeGone has already cut
    // a gone run's places to its chips done, hence the same column for both.
    while ((at = prodlog::NextRow(s.get(), problem)) == prodlog::Stepped::Row)
      if (!prodlog::HolderAlive(TextAt(s.get(), 1)))
        rows.push_back({TextAt(s.get(), 0), TextAt(s.get(), 1), prodlog::Int(s.get(), 2),
                        prodlog::Int(s.get(), 2), 0});
    return at == prodlog::Stepped::End;
  });
  if (!read) return false;
  const std::unique_ptr<prodlog::FloorServer> server =
      prodlog::FloorServer::Connect(server_, problem);
  if (!server) return false;
  prodlog::LotPlacesAsk ask{lot_.JobSha256, lot_.JobName, lot_.Lot, lot_.Count, "", "", 0, 0, 0};
  std::vector<HolderRow> told;
  for (const HolderRow& gone : rows) {
    ask.Bench = gone.Bench;
    ask.Holder = gone.Holder;
    ask.Places = ask.Done = gone.Done;
    // A gone run's row that the server did not accept stays unmarked and is told again next time;
    // it does not stop this run's own request.
    if (server->HoldLotPlaces(ask).Given) told.push_back(gone);
  }
  ask = {lot_.JobSha256, lot_.JobName, lot_.Lot, lot_.Count, bench_,
         holder_,        want,         own.Done, own.AtWork, earlier_};
  const prodlog::LotPlacesAnswer a = server->HoldLotPlaces(ask);
  if (!a.Given) {
    problem = a.Problem;
    return false;
  }
  // The server's totals include this run, so its part is taken off: 95 taken with 12 for this run
  // leaves 83 with others.
  others_ = a.Taken - a.Places;
  doneElsewhere_ = a.Done - own.Done;
  told.push_back({bench_, holder_, a.Places, own.Done, own.AtWork});
  return InTransaction(db_.get(), problem, [&] {
    for (const HolderRow& r : told) {
      const bool mine = r.Holder == holder_;
      // Only a row that still has the figures sent is marked. This run's places are set to what
      // the server gave, while a gone run's must already be equal.
      if (!Step(db_.get(),
                "UPDATE lots SET places = ?5, server_knows = 1 WHERE job_sha256 = ?1 "
                "AND server = ?2 AND bench = ?3 AND holder = ?4 AND done = ?6 AND at_work = ?7 "
                "AND (?8 OR places = ?5)",
                problem, lot_.JobSha256, server_, r.Bench, r.Holder, r.Places, r.Done, r.AtWork,
                int64_t{mine ? 1 : 0}))
        return false;
    }
    return true;
  });
}

// Ends chips at work: `settled` of them, or all when it is not given, of which `counted` become
// done. With places 10, done 6 and at work 1 under a server, a chip that does not count raises the
// places ahead from 3 to 4; without a server, places falls to 9.
LotPlace LotPlaces::Settle(int64_t counted, std::optional<int64_t> settled) {
  LotPlace p;
  std::string& problem = p.Problem;
  const bool ok = InTransaction(db_.get(), problem, [&] {
    Own own;
    if (!ReadOwn(own, problem)) return false;
    // Both figures are cut to what the row has at work, so at_work cannot fall below zero and no
    // more chips are counted than are settled.
    const int64_t over = std::clamp<int64_t>(settled.value_or(own.AtWork), 0, own.AtWork);
    const int64_t kept = std::clamp<int64_t>(counted, 0, over);
    // A place a chip did not keep goes back: to the lot, or to the places held ahead.
    const int64_t back = server_.empty() ? over - kept : 0;
    if (!Step(db_.get(),
              "UPDATE lots SET places = places - ?5, done = done + ?6, at_work = at_work - ?8, "
              "server_knows = (server = ''), updated_utc = ?7 WHERE job_sha256 = ?1 "
              "AND server = ?2 AND bench = ?3 AND holder = ?4",
              problem, lot_.JobSha256, server_, bench_, holder_, back, kept, Now(), over))
      return false;
    p = Answer({own.Places - back, own.Done + kept, own.AtWork - over}, problem);
    return p.Result == LotPlace::Taken;
  });
  if (!ok) p.Result = LotPlace::Fault;
  return p;
}

namespace {

// The places other runs hold, as the tally counts them: `left` is what this run may still take.
// The tally's own count of the chips it judged is left to it.
void LearnElsewhere(LotTally& tally, int64_t left) {
  // Set to 0 first, so that Left() is read without the old figure. If the tally then has 60 left
  // and the log 25, other runs hold 35.
  tally.Elsewhere = 0;
  tally.Elsewhere = std::max(0, tally.Left() - static_cast<int>(left));
}

}  // namespace

// Relies on `done_` from the last ChipIn or ChipOver. With a count of 100 and 97 done by all runs,
// it says 3 are held by other runs.
std::string LotPlaces::NoneLeft(const LotTally& tally) const {
  const std::string lot = "Lot " + EscapeControls(lot_.Lot);
  if (done_ >= lot_.Count) return lot + " is complete: " + tally.Text();
  return lot + " has no place left: " + tally.Text() + " (" + std::to_string(lot_.Count - done_) +
         " held by other runs)";
}

// Takes the place for one chip before work on it starts. An empty Refusal lets the chip go on; the
// others carry the exit code and the text to end with.
LotPlaces::Refusal LotPlaces::ChipIn(LotTally& tally, Progress& progress) {
  const LotPlace p = Take(1);
  const std::string lot = "lot " + EscapeControls(lot_.Lot);
  if (p.Result != LotPlace::Fault) {
    done_ = p.Done;
    // The place just taken is already off `p.Left`, but the tally counts the chip only in
    // ChipOver. Without the 1 added back, this run's own chip would show as held elsewhere.
    LearnElsewhere(tally, p.Left + (p.Result == LotPlace::Taken ? 1 : 0));
  }
  switch (p.Result) {
    case LotPlace::Taken:
      if (p.Problem.empty()) {
        // Reset once a take ends without a problem, so that the message appears once for each time
        // the server is away and not at every chip.
        toldAway_ = false;
      } else if (!toldAway_) {
        toldAway_ = true;
        progress.Say("trimlex9: " + lot + ": the log server gives no places now (" +
                     EscapeControls(p.Problem) + "); " + std::to_string(p.Ahead) +
                     " held ahead by this bench");
      }
      return {};
    case LotPlace::Full: {
      const std::string said = NoneLeft(tally);
      progress.Say(said);
      return {Exit::Pass, said, true};
    }
    case LotPlace::Away:
      return {Exit::Link, lot +
                              ": this bench holds no place of the lot and the log server gives "
                              "none (" +
                              EscapeControls(p.Problem) + "): no place can be proved free"};
    case LotPlace::Fault:
      break;
  }
  return {Exit::File, "production log " + EscapeControls(path_) + ": " + p.Problem};
}

void LotPlaces::ChipOver(bool counted, LotTally& tally, Progress& progress) {
  // Settles one place only, as other chips of this run may still be at work.
  const LotPlace p = Settle(counted ? 1 : 0, 1);
  if (p.Result == LotPlace::Fault) {
    progress.Say("trimlex9: lot " + EscapeControls(lot_.Lot) +
                 ": the chip's place is not settled in the production log: " + p.Problem);
    return;
  }
  done_ = p.Done;
  // No 1 is added here, unlike in ChipIn: the chip is over, and the tally has already judged it.
  LearnElsewhere(tally, p.Left);
}

// LotPlaces has no lock of its own, so calls go through this mutex. It is held while the server is
// asked, and other callers wait that long.
LotPlaces::Refusal RunLot::ChipIn(Progress& progress) {
  const std::lock_guard lock(mutex_);
  return places_->ChipIn(tally_, progress);
}

LotTally RunLot::ChipOver(int code, std::string_view cause, Progress& progress) {
  const std::lock_guard lock(mutex_);
  // Add runs before ChipOver is entered and tells whether the chip counts; the tally, passed by
  // reference, already includes it when the places of other runs are worked out.
  places_->ChipOver(tally_.Add(code, cause), tally_, progress);
  return tally_;
}

LotTally RunLot::Tally() const {
  const std::lock_guard lock(mutex_);
  return tally_;
}

std::string RunLot::NoneLeft() const {
  const std::lock_guard lock(mutex_);
  return places_->NoneLeft(tally_);
}

}  // namespace trimlex::batch
