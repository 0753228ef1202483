/*
 * Hands out serial numbers from a database table in which each number carries a state and the
 * process holding it. A call to hand out a number takes the write lock, burns what dead processes
 * left reserved, checks that the counter belongs to the place asked for, then picks a freed
 * number, the log's own next number or the next of a server's blocks. The number picked and the
 * advanced counter are committed together, so neither is stored without the other. The process
 * that reserved a number later settles it, matched by the same holder text. Counters and blocks
 * share one convention: a negative next number means nothing is left.
 */
#include "log/serial_log.h"

#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "log/log_time.h"
#include "log/sqlite_store.h"

namespace trimlex::prodlog {

namespace {

// How long a transaction waits for another program's before it gives up.
constexpr int kSerialBusyMs = 10000;

// Indexed by the numeric value of SerialState, so the order must stay that of the enum. The SQL
// below spells the same words out, so a changed word must change there too.
constexpr const char* kStateNames[] = {"reserved", "used", "burnt", "free"};

using Statement = StatementHandle;

// A file that cannot be opened gives an empty line, which is how a process that is gone shows in
// StartTimeOf.
std::string FirstLineOf(const char* path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// The start time of process `pid` in clock ticks after boot (field 22 of its stat line); empty
// when there is no such process.
std::string StartTimeOf(long pid) {
  const std::string stat = FirstLineOf(("/proc/" + std::to_string(pid) + "/stat").c_str());
  // The process name stands in parentheses and may itself hold spaces or parentheses, so fields
  // are counted only from the last closing one.
  const size_t name = stat.rfind(')');
  if (name == std::string::npos) return "";
  std::istringstream rest(stat.substr(name + 1));
  std::string field;
  // The first word after the name is field 3, so twenty reads end with field 22 in `field`.
  for (int i = 3; i <= 22 && rest >> field; ++i) {
  }
  return field;
}

std::string HostName() {
  // One byte is held back and the array zeroed, so the name ends in a zero even when it is cut
  // short.
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  return name;
}

}  // namespace

// Four words parted by spaces, in the order HolderAlive reads them back. Settle compares the whole
// text, so it must come out the same throughout the life of the process. Process ids are used
// again; the boot id and start time tell a later process with the same id apart.
std::string ThisHolder() {
  const long pid = getpid();
  return HostName() + " " + FirstLineOf("/proc/sys/kernel/random/boot_id") + " " +
         std::to_string(pid) + " " + StartTimeOf(pid);
}

bool HolderAlive(const std::string& holder) {
  std::istringstream in(holder);
  std::string host, boot, start;
  long pid = 0;
  in >> host >> boot >> pid >> start;
  // A holder on another host cannot be judged from here: it is left as it is.
  if (host != HostName()) return true;
  // Another boot id means the host has restarted since, so the holder is gone whatever runs under
  // its id now.
  if (boot != FirstLineOf("/proc/sys/kernel/random/boot_id")) return false;
  // A missing process has an empty start time, so an empty recorded one would match it and count
  // as alive without the first test.
  return !start.empty() && StartTimeOf(pid) == start;
}

std::unique_ptr<SerialLog> SerialLog::Open(const std::string& path, std::string& problem) {
  std::error_code ignored;
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (!folder.empty()) std::filesystem::create_directories(folder, ignored);
  Db db = OpenLogDb(path, problem);
  if (!db) return nullptr;
  // Lets a BEGIN IMMEDIATE queue behind another program's transaction instead of failing at once
  // as busy.
  WaitWhenBusy(db.get(), kSerialBusyMs);
  return std::unique_ptr<SerialLog>(new SerialLog(std::move(db)));
}

// Must run inside the caller's write transaction: the UPDATE does not look at the state again, so
// nobody else may settle a number between the SELECT and it.
bool SerialLog::BurnAbandoned(std::string& problem) {
  const Statement s =
      Prepare(db_.get(), "SELECT name, number, holder FROM serial_numbers WHERE state = 'reserved'",
              problem);
  if (!s) return false;
  std::vector<std::pair<std::string, int64_t>> gone;
  Stepped at;
  // Whether a holder lives cannot be asked in SQL, so the rows are judged here and gathered first;
  // the table is changed only once the SELECT has run to its end.
  while ((at = NextRow(s.get(), problem)) == Stepped::Row)
    if (!HolderAlive(std::string(Text(s.get(), 2))))
      gone.emplace_back(Text(s.get(), 0), Int(s.get(), 1));
  if (at == Stepped::Fault) return false;
  for (const auto& [name, number] : gone)
    if (!Step(db_.get(),
              "UPDATE serial_numbers SET state = 'burnt' WHERE name = ?1 AND number = ?2", problem,
              name, number))
      return false;
  return true;
}

namespace {

// Whether the number `n` may be handed out under the counter's present scheme, in `r`: taken, or
// why not.
void Judge(const SerialCounter& c, int64_t n, Reservation& r) {
  // The sign is tested before the cast, as -1 would turn into a huge unsigned number. With Last
  // 100 and Largest 99, 101 has run out while 100 is too large and is reported in Number.
  if (n < 0 || (c.Last && static_cast<uint64_t>(n) > *c.Last))
    r.Result = Reservation::RanOut;
  else if (static_cast<uint64_t>(n) > c.Largest)
    r = {Reservation::TooLarge, static_cast<uint64_t>(n), 0, ""};
  else
    r = {Reservation::Taken, static_cast<uint64_t>(n), 0, ""};
}

bool Reserve(sqlite3* db, const std::string& name, int64_t n, std::string& problem) {
  // An INSERT yields no row, so the inner value is empty even on success; has_value() on the outer
  // one tells success from a fault.
  return Step(db,
              "INSERT INTO serial_numbers (name, number, state, holder, reserved_utc) "
              "VALUES (?1, ?2, 'reserved', ?3, ?4)",
              problem, name, n, ThisHolder(),
              UtcText(std::chrono::system_clock::now(), UtcPrecision::Seconds))
      .has_value();
}

// Where the counter `name` lives (its row's `server`: empty for the log's own) in `place`,
// nothing when it has no row yet; false on a fault.
bool CounterPlace(sqlite3* db, const std::string& name, std::optional<std::string>& place,
                  std::string& problem) {
  const Statement s = Prepare(db, "SELECT server FROM serial_schemes WHERE name = ?1", problem);
  if (!s) return false;
  Bind(s.get(), 1, name);
  const Stepped at = NextRow(s.get(), problem);
  if (at == Stepped::Row) place = std::string(Text(s.get(), 0));
  return at != Stepped::Fault;
}

}  // namespace

// With `take` false no number is reserved and no counter moves, yet abandoned numbers are still
// burnt and that is committed.
Reservation SerialLog::Next(const SerialCounter& c, bool reuse, bool take) {
  Reservation r;
  // IMMEDIATE takes the write lock before anything is read, so no other program can write between
  // reading a counter and advancing it. `r` starts as Fault, so the early return reports one.
  if (!Exec(db_.get(), "BEGIN IMMEDIATE", r.Problem)) return r;
  std::optional<std::string> place;
  bool ok = BurnAbandoned(r.Problem) && CounterPlace(db_.get(), c.Name, place, r.Problem);
  // A name without a row has no place yet and passes. A mismatch is an answer and not a fault:
  // `ok` stays true and the burning above is committed.
  if (ok && place && *place != c.Server) {
    // One name, one counter: numbers of the log's own and of a server's blocks would meet.
    r = {Reservation::Elsewhere, 0, 0, *place};
  } else if (ok) {
    // The outer value is missing when the query failed, the inner one when no number is free:
    // min() over no rows gives NULL. Without `reuse` it starts as "none free".
    std::optional<std::optional<int64_t>> free = std::optional<int64_t>{};
    if (reuse)
      free = Step(db_.get(),
                  "SELECT min(number) FROM serial_numbers WHERE name = ?1 AND state = 'free'",
                  r.Problem, c.Name);
    ok = free.has_value();
    if (ok && free->has_value()) {
      r = {Reservation::Taken, static_cast<uint64_t>(**free), 0, ""};
      if (take)
        ok = Step(db_.get(),
                  "UPDATE serial_numbers SET state = 'reserved', holder = ?3, reserved_utc = ?4, "
                  "operation_id = NULL WHERE name = ?1 AND number = ?2",
                  r.Problem, c.Name, **free, ThisHolder(),
                  UtcText(std::chrono::system_clock::now(), UtcPrecision::Seconds))
                 .has_value();
    } else if (ok) {
      ok = c.Server.empty() ? NextOwn(c, take, r) : NextOfBlocks(c, take, r);
    }
    // Comes last because the steps above assign `r` whole and would reset Left. After a take the
    // count no longer includes the number just taken; after a mere look it still does.
    if (ok && !c.Server.empty()) ok = CountLeft(c, r);
  }
  // A failed commit undoes the reservation, so a result already set to Taken must not reach the
  // caller.
  if (!EndTransaction(db_.get(), ok, r.Problem)) r.Result = Reservation::Fault;
  return r;
}

bool SerialLog::NextOwn(const SerialCounter& c, bool take, Reservation& r) {
  std::optional<std::optional<int64_t>> next =
      Step(db_.get(), "SELECT next_number FROM serial_schemes WHERE name = ?1", r.Problem, c.Name);
  if (!next) return false;
  // A new name gets its row only when a number is taken; a look works from First and writes
  // nothing. Once the row exists, its stored number counts and First is no longer used.
  if (!next->has_value()) {
    if (take && !Step(db_.get(),
                      "INSERT INTO serial_schemes (name, scheme, next_number) VALUES (?1, ?2, ?3)",
                      r.Problem, c.Name, c.Text, static_cast<int64_t>(c.First)))
      return false;
    next = std::optional<int64_t>{static_cast<int64_t>(c.First)};
  }
  const int64_t n = **next;
  Judge(c, n, r);
  if (r.Result != Reservation::Taken || !take) return true;
  // Compared by subtraction, since n + Step could overflow. With Step 10, a number within 9 of
  // kLargestSerial is the last and -1 is stored. Last plays no part here: with Last 3 and Step 1,
  // taking 3 stores 4, which Judge refuses next time.
  const bool lastOne = static_cast<uint64_t>(n) > kLargestSerial - c.Step;
  const int64_t after = lastOne ? -1 : n + static_cast<int64_t>(c.Step);
  return Step(db_.get(), "UPDATE serial_schemes SET next_number = ?2 WHERE name = ?1", r.Problem,
              c.Name, after) &&
         Reserve(db_.get(), c.Name, n, r.Problem);
}

bool SerialLog::NextOfBlocks(const SerialCounter& c, bool take, Reservation& r) {
  const Statement s = Prepare(db_.get(),
                              "SELECT first_number, next_number, last_number, step "
                              "FROM serial_blocks WHERE server = ?1 AND name = ?2 "
                              "AND next_number >= 0 ORDER BY first_number LIMIT 1",
                              r.Problem);
  if (!s) return false;
  Bind(s.get(), 1, c.Server);
  Bind(s.get(), 2, c.Name);
  const Stepped at = NextRow(s.get(), r.Problem);
  if (at == Stepped::Fault) return false;
  // No block with numbers left is an answer, not a fault, so the transaction still commits.
  if (at == Stepped::End) {
    r.Result = Reservation::NoBlock;
    return true;
  }
  const int64_t first = Int(s.get(), 0);
  const int64_t n = Int(s.get(), 1);
  const int64_t last = Int(s.get(), 2);
  const int64_t blockStep = Int(s.get(), 3);
  // The row's values are copied out by now; the read is ended before the same table is updated.
  Reset(s.get());
  Judge(c, n, r);
  if (r.Result != Reservation::Taken || !take) return true;
  // Uses the block's own step, not the scheme's. A block from 100 to 120 by 10 goes 100, 110, 120:
  // at 110 the next is 120, at 120 it becomes -1 and the block is passed over from then on.
  const int64_t after = n > last - blockStep ? -1 : n + blockStep;
  return Step(db_.get(),
              "UPDATE serial_blocks SET next_number = ?4 "
              "WHERE server = ?1 AND name = ?2 AND first_number = ?3",
              r.Problem, c.Server, c.Name, first, after) &&
         Reserve(db_.get(), c.Name, n, r.Problem);
}

// Counts both ends of what remains: a block standing at 110, ending at 120 with step 10, holds
// (120 - 110) / 10 + 1 = 2. No open block gives 0.
bool SerialLog::CountLeft(const SerialCounter& c, Reservation& r) {
  const std::optional<std::optional<int64_t>> left =
      Step(db_.get(),
           "SELECT coalesce(sum((last_number - next_number) / step + 1), 0) FROM serial_blocks "
           "WHERE server = ?1 AND name = ?2 AND next_number >= 0",
           r.Problem, c.Server, c.Name);
  if (!left) return false;
  r.Left = left->value_or(0);
  return true;
}

// Touches a number only while it is reserved by this very process. An UPDATE that matches no row
// is no error to the database, so true means the transaction was committed. A number settled as
// free is what Next finds under `reuse`.
bool SerialLog::Settle(const std::string& name, uint64_t number, SerialState state,
                       const std::string& operationId, std::string& problem) {
  if (!Exec(db_.get(), "BEGIN IMMEDIATE", problem)) return false;
  const bool ok = Step(db_.get(),
                       "UPDATE serial_numbers SET state = ?3, operation_id = nullif(?4, '') "
                       "WHERE name = ?1 AND number = ?2 AND state = 'reserved' AND holder = ?5",
                       problem, name, static_cast<int64_t>(number),
                       std::string(kStateNames[static_cast<int>(state)]), operationId, ThisHolder())
                      .has_value();
  return EndTransaction(db_.get(), ok, problem);
}

std::optional<std::vector<SerialTally>> SerialLog::Tallies(std::string& problem) {
  if (!Exec(db_.get(), "BEGIN IMMEDIATE", problem)) return std::nullopt;
  // The burning is committed on its own, so the write lock is released before the longer query
  // below.
  if (!EndTransaction(db_.get(), BurnAbandoned(problem), problem)) return std::nullopt;
  // Blocks are summed to one row per server and name before the join; joined singly, they would
  // multiply the counts of numbers. The left joins keep schemes that have no numbers or blocks
  // yet. For a server's counter the next number comes from the open block with the lowest first
  // number, the one NextOfBlocks would use.
  const Statement s = Prepare(
      db_.get(),
      "WITH blocks AS (SELECT server, name, min(CASE WHEN next_number >= 0 THEN first_number "
      "END) AS first_left, sum(CASE WHEN next_number >= 0 THEN (last_number - next_number) / "
      "step + 1 ELSE 0 END) AS ahead FROM serial_blocks GROUP BY server, name) "
      "SELECT c.name, c.scheme, CASE WHEN c.server = '' THEN c.next_number ELSE coalesce(("
      "SELECT next_number FROM serial_blocks s WHERE s.server = c.server AND s.name = c.name "
      "AND s.first_number = b.first_left), -1) END, "
      "count(n.number) FILTER (WHERE n.state = 'used'), "
      "count(n.number) FILTER (WHERE n.state = 'burnt'), "
      "count(n.number) FILTER (WHERE n.state = 'reserved'), "
      "count(n.number) FILTER (WHERE n.state = 'free'), c.server, coalesce(b.ahead, 0) "
      "FROM serial_schemes c LEFT JOIN serial_numbers n ON n.name = c.name "
      "LEFT JOIN blocks b ON b.server = c.server AND b.name = c.name "
      "GROUP BY c.name, c.scheme, c.next_number, c.server ORDER BY c.name",
      problem);
  if (!s) return std::nullopt;
  std::vector<SerialTally> all;
  Stepped at;
  while ((at = NextRow(s.get(), problem)) == Stepped::Row) {
    SerialTally t;
    t.Name = Text(s.get(), 0);
    t.Scheme = Text(s.get(), 1);
    const int64_t next = Int(s.get(), 2);
    if (next >= 0) t.Next = static_cast<uint64_t>(next);
    t.Used = Int(s.get(), 3);
    t.Burnt = Int(s.get(), 4);
    t.Reserved = Int(s.get(), 5);
    t.Free = Int(s.get(), 6);
    t.Server = Text(s.get(), 7);
    t.Ahead = Int(s.get(), 8);
    all.push_back(t);
  }
  // A fault partway drops the rows already read, so a caller never gets a partial list.
  if (at == Stepped::Fault) return std::nullopt;
  return all;
}

}  // namespace trimlex::prodlog
