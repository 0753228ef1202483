/*
 * Gathers the figures of the floor page as one JSON object: a tile per bench and slot, the open
 * lots and the latest failures. OpenFloorPageSource picks a log file or the floor's server behind
 * one interface, and the same SQL with $N parameters runs on both. FloorPageData begins a
 * snapshot, lets AddTiles, AddLots and AddFailures each fill their part of the page, and ends the
 * snapshot. The starts of the hour and the day come from PageTimesAt, in the bench's local time.
 */
#include "log/floor_page_data.h"

#include <algorithm>
#include <map>

#include "log/floor_server.h"
#include "log/floor_target.h"
#include "log/log_reader.h"
#include "log/log_time.h"
#include "log/schema.h"
#include "ops/causes.h"

namespace trimlex::prodlog {

namespace {

using nlohmann::json;

// A judged chip, as the reports count it: one that passed or was found wanting; an empty socket,
// a refused part, a link fault and an interruption count apart.
std::string JudgedSql() {
  // Builds a condition such as cause NOT IN ('a', 'b'). The causes go into the text unescaped, so
  // they must be constants without a single quote.
  std::string apart;
  for (std::string_view c : cause::kApart)
    apart += (apart.empty() ? "'" : ", '") + std::string(c) + "'";
  return "cause NOT IN (" + apart + ")";
}

constexpr const char* kTilesSql =
    "SELECT bench, slot, step, since_ms, last_result, lot, updated_ms FROM bench_status "
    "ORDER BY bench, slot";
// $1 the earlier of the two starts, $2 the start of the day, $3 of the hour. Today's records are
// taken by the index of their start first: left to choose, the embedded database (which keeps no
// statistics of the log) walks the index of the benches through the whole log to group them.
const std::string& TileCountsSql() {
  // Built once, at the first call. Each sum tests its own start again, because the rows taken from
  // $1 on may lie before one of the two. In this text $3 stands before $2, which matters to a
  // database that numbers parameters by their place.
  static const std::string sql =
      "WITH today AS MATERIALIZED (SELECT bench, slot, started_utc, result, cause, duration_ms "
      "FROM operations WHERE started_utc >= $1) "
      "SELECT bench, slot, "
      "sum(CASE WHEN started_utc >= $3 THEN 1 ELSE 0 END), "
      "sum(CASE WHEN started_utc >= $2 THEN 1 ELSE 0 END), "
      "sum(CASE WHEN started_utc >= $2 AND result = 'pass' THEN 1 ELSE 0 END), "
      "sum(CASE WHEN started_utc >= $2 AND " +
      JudgedSql() +
      " THEN 1 ELSE 0 END), "
      "sum(CASE WHEN started_utc >= $2 AND cause = '" +
      std::string(cause::kLinkFault) +
      "' THEN 1 ELSE 0 END), "
      "sum(CASE WHEN started_utc >= $2 THEN duration_ms ELSE 0 END) "
      "FROM today GROUP BY bench, slot";
  return sql;
}
// The lots whose places say they are not done, or that changed since $1 (a day ago): a lot done
// long ago is not counted again at every look.
constexpr const char* kLotsSql =
    "SELECT job_sha256, max(job), max(lot), max(count) FROM lots GROUP BY job_sha256 "
    "HAVING sum(done) < max(count) OR max(updated_utc) >= $1 ORDER BY max(lot), job_sha256";
// $1 the lot's job, $2 the start of the last hour.
const std::string& LotCountsSql() {
  // The sums are NULL when the lot has no records yet; AddLots reads that as 0.
  static const std::string sql =
      "SELECT sum(CASE WHEN result = 'pass' THEN 1 ELSE 0 END), "
      "sum(CASE WHEN " +
      JudgedSql() +
      " THEN 1 ELSE 0 END), "
      "sum(CASE WHEN result = 'pass' AND started_utc >= $2 THEN 1 ELSE 0 END) "
      "FROM operations WHERE job_sha256 = $1";
  return sql;
}
// Ends at LIMIT; AddFailures appends the number of rows.
constexpr const char* kFailuresSql =
    "SELECT started_utc, bench, slot, lot, device, operation, result, cause, reason, "
    "fail_address, serial FROM operations WHERE result <> 'pass' "
    "ORDER BY started_utc DESC LIMIT ";

// A NULL or an empty text is 0; std::stoll would throw on the empty one.
int64_t Number(const std::optional<std::string>& text) {
  return text && !text->empty() ? std::stoll(*text) : 0;
}

// Keeps a missing value apart from 0, which may be a real address or serial number.
json OptionalNumber(const std::optional<std::string>& text) {
  return text ? json(std::stoll(*text)) : json(nullptr);
}

// A fraction, not a percentage: 45 of 50 is 0.9. With nothing to divide by it is null, so that no
// chips do not read as a yield of 0.
json Share(int64_t part, int64_t whole) {
  return whole > 0 ? json(static_cast<double>(part) / static_cast<double>(whole)) : json(nullptr);
}

// One tile per bench and slot that has a status row or a record since the earlier start.
bool AddTiles(FloorPageSource& source, const PageTimes& at, const PageOptions& options, json& page,
              std::string& problem) {
  const auto status = source.Rows(kTilesSql, {}, problem);
  // The times are compared as text, by std::min here and by the database in the query, so their
  // form must sort in order of time.
  const std::string day = UtcText(at.DayStart), hour = UtcText(at.HourStart);
  const auto counts = status
                          ? source.Rows(TileCountsSql(), {std::min(day, hour), day, hour}, problem)
                          : std::nullopt;
  // Covers both queries: counts is also empty when the status query failed.
  if (!counts) return false;
  // Keyed by bench and slot, so that status rows and counts meet in one tile and the page lists
  // the tiles in that order.
  std::map<std::pair<std::string, std::string>, json> tiles;
  for (const FloorRow& r : *status)
    tiles[{r[0].value_or(""), r[1].value_or("")}] = {{"step", r[2].value_or("")},
                                                     {"sinceMs", Number(r[3])},
                                                     {"lastResult", r[4].value_or("")},
                                                     {"lot", r[5].value_or("")},
                                                     {"updatedMs", Number(r[6])}};
  for (const FloorRow& r : *counts) {
    // Adds the tile when the bench and slot have records but no status row.
    json& t = tiles[{r[0].value_or(""), r[1].value_or("")}];
    const int64_t passed = Number(r[4]), judged = Number(r[5]), faults = Number(r[6]);
    // Hours of recorded operation time, not of the clock: 3 faults in 5,400,000 ms, which is 1.5
    // hours, make 2 per hour.
    const double hours = static_cast<double>(Number(r[7])) / 3'600'000.0;
    const json perHour = hours > 0 ? json(static_cast<double>(faults) / hours) : json(nullptr);
    // The two chip counts take in every record of their period whatever its result, so they can be
    // higher than judgedToday.
    t["chipsThisHour"] = Number(r[2]);
    t["chipsToday"] = Number(r[3]);
    t["passedToday"] = passed;
    t["judgedToday"] = judged;
    t["yieldToday"] = Share(passed, judged);
    t["lineFaultsToday"] = faults;
    t["lineFaultsPerHour"] = perHour;
    // A rate equal to the limit is not above it. The is_number test must come before get, which
    // throws on the null of a tile without working time.
    t["lineFaultsAbove"] = options.LineFaultLimit && perHour.is_number() &&
                           perHour.get<double>() > *options.LineFaultLimit;
  }
  page["tiles"] = json::array();
  for (auto& [key, t] : tiles) {
    t["bench"] = key.first;
    t["slot"] = key.second;
    // Gives every tile the same keys. A tile known from its status row alone did no chips, so its
    // counts are 0; figures that cannot be known are null.
    for (const char* zero :
         {"chipsThisHour", "chipsToday", "passedToday", "judgedToday", "lineFaultsToday"})
      if (!t.contains(zero)) t[zero] = 0;
    for (const char* none :
         {"yieldToday", "lineFaultsPerHour", "step", "lastResult", "lot", "sinceMs", "updatedMs"})
      if (!t.contains(none)) t[none] = nullptr;
    if (!t.contains("lineFaultsAbove")) t["lineFaultsAbove"] = false;
    // The tile is moved out of the map, which is not read again after this loop.
    page["tiles"].push_back(std::move(t));
  }
  return true;
}

// One row per open lot, its figures from its records: short of its count, or past it (flagged); a
// lot made to its count exactly is closed.
bool AddLots(FloorPageSource& source, const PageTimes& at, json& page, std::string& problem) {
  // Lots that changed within the last 86400 seconds, a day, are looked at even when their places
  // say they are done.
  const auto lots = source.Rows(kLotsSql, {UtcText(at.Now - 86400)}, problem);
  if (!lots) return false;
  page["lots"] = json::array();
  const std::string lastHour = UtcText(at.Now - 3600);
  for (const FloorRow& l : *lots) {
    const auto counts = source.Rows(LotCountsSql(), {l[0].value_or(""), lastHour}, problem);
    if (!counts) return false;
    // Stands in for an answer without rows, so that c[0] to c[2] exist; its three NULLs count as
    // 0.
    const FloorRow none(3);
    const FloorRow& c = counts->empty() ? none : counts->front();
    const int64_t count = Number(l[3]), done = Number(c[0]), judged = Number(c[1]),
                  rate = Number(c[2]);
    // The query chose lots by the sums of their places, but done here counts the passes in the
    // records, so a chosen lot can turn out to be complete.
    if (done == count) continue;
    // Whole minutes at the last hour's rate: a count of 500 with 380 done and 90 passed in the
    // hour gives 120 * 60 / 90 = 80. Multiplying first keeps the integer division from losing the
    // fraction early. Null when nothing passed in that hour or the lot is past its count.
    const json toFinish =
        done < count && rate > 0 ? json((count - done) * 60 / rate) : json(nullptr);
    page["lots"].push_back({{"jobSha256", l[0].value_or("")},
                            {"job", l[1].value_or("")},
                            {"lot", l[2].value_or("")},
                            {"count", count},
                            {"done", done},
                            {"judged", judged},
                            {"yield", Share(done, judged)},
                            {"passedLastHour", rate},
                            {"minutesToFinish", toFinish},
                            {"over", done > count}});
  }
  return true;
}

bool AddFailures(FloorPageSource& source, const PageOptions& options, json& page,
                 std::string& problem) {
  // A negative number is raised to 0, since SQLite takes a negative LIMIT as no limit at all.
  const auto failures =
      source.Rows(kFailuresSql + std::to_string(std::max(0, options.Failures)), {}, problem);
  if (!failures) return false;
  page["failures"] = json::array();
  for (const FloorRow& f : *failures)
    page["failures"].push_back({{"time", f[0].value_or("")},
                                {"bench", f[1].value_or("")},
                                {"slot", f[2].value_or("")},
                                {"lot", f[3].value_or("")},
                                {"device", f[4].value_or("")},
                                {"operation", f[5].value_or("")},
                                {"result", f[6].value_or("")},
                                {"cause", f[7].value_or("")},
                                {"reason", f[8].value_or("")},
                                {"failAddress", OptionalNumber(f[9])},
                                {"serial", OptionalNumber(f[10])}});
  return true;
}

// A log file, read-only: each snapshot one read transaction.
class LogFileSource : public FloorPageSource {
 public:
  explicit LogFileSource(std::unique_ptr<LogReader> reader) : reader_(std::move(reader)) {}

  bool Begin(std::string& problem) override { return Exec(reader_->Db(), "BEGIN", problem); }
  // The transaction only read, so a failed COMMIT loses nothing and its problem is dropped.
  void End() override {
    std::string ignored;
    Exec(reader_->Db(), "COMMIT", ignored);
  }
  // Gives each row as text fields in column order, the form the server's rows have, so that the
  // callers need not know which source they read.
  std::optional<std::vector<FloorRow>> Rows(const std::string& sql,
                                            const std::vector<std::string>& params,
                                            std::string& problem) override {
    const StatementHandle s = Prepare(reader_->Db(), sql, problem);
    if (!s) return std::nullopt;
    // The database numbers a $N parameter by its first place in the text: bound by name.
    for (size_t i = 0; i < params.size(); ++i)
      if (const int at =
              sqlite3_bind_parameter_index(s.get(), ("$" + std::to_string(i + 1)).c_str());
          at > 0)
        prodlog::Bind(s.get(), at, params[i]);
    std::vector<FloorRow> rows;
    Stepped at;
    while ((at = NextRow(s.get(), problem)) == Stepped::Row) {
      FloorRow row;
      for (int c = 0; c < sqlite3_column_count(s.get()); ++c)
        row.push_back(OptionalText(s.get(), c));
      rows.push_back(std::move(row));
    }
    // The loop ends at the last row or at a fault; after a fault the rows read so far are dropped,
    // so a partial result is not taken for a whole one.
    if (at == Stepped::Fault) return std::nullopt;
    return rows;
  }

 private:
  std::unique_ptr<LogReader> reader_;
};

// The floor's server on a read-only connection: each snapshot one repeatable-read transaction.
class ServerSource : public FloorPageSource {
 public:
  explicit ServerSource(std::unique_ptr<FloorServer> server) : server_(std::move(server)) {}

  bool Begin(std::string& problem) override { return server_->BeginReading(problem); }
  // As with the log file, the snapshot was only read, and the figures already fetched stay good if
  // ending it fails.
  void End() override {
    std::string ignored;
    server_->EndReading(ignored);
  }
  std::optional<std::vector<FloorRow>> Rows(const std::string& sql,
                                            const std::vector<std::string>& params,
                                            std::string& problem) override {
    return server_->Read(sql, params, problem);
  }

 private:
  std::unique_ptr<FloorServer> server_;
};

}  // namespace

std::unique_ptr<FloorPageSource> OpenFloorPageSource(const std::string& target,
                                                     std::string& problem) {
  if (IsServerTarget(target)) {
    std::unique_ptr<FloorServer> server = FloorServer::ConnectForReading(target, problem);
    if (!server) return nullptr;
    return std::make_unique<ServerSource>(std::move(server));
  }
  std::unique_ptr<LogReader> reader = LogReader::Open(target, problem);
  if (!reader) return nullptr;
  const std::optional<std::string> version =
      TextOf(reader->Db(), "SELECT max(version) FROM schema_version", problem);
  if (!version) return nullptr;
  // The queries above rely on this program's tables and columns, and nothing here migrates the
  // file, so another version is refused with a problem that says what to do.
  if (*version != std::to_string(kSchemaVersion)) {
    problem = "the production log " + target + " has schema version " + *version +
              ", older than this program's " + std::to_string(kSchemaVersion) +
              ": the next chip command on it brings it up to date";
    return nullptr;
  }
  return std::make_unique<LogFileSource>(std::move(reader));
}

// Start of the current hour and of the current day by the local clock: at 14:25:40 the hour began
// 25 * 60 + 40 = 1540 seconds ago.
PageTimes PageTimesAt(time_t now) {
  std::tm local{};
  localtime_r(&now, &local);
  // Worked out before the fields are set to zero below.
  const time_t hour = now - local.tm_min * 60 - local.tm_sec;
  local.tm_hour = local.tm_min = local.tm_sec = 0;
  // Lets mktime find out whether summer time held at midnight; on the day of a change it may
  // differ from now.
  local.tm_isdst = -1;
  return {now, hour, mktime(&local)};
}

std::optional<json> FloorPageData(FloorPageSource& source, const PageTimes& at,
                                  const PageOptions& options, std::string& problem) {
  // When the snapshot cannot be begun there is none to end.
  if (!source.Begin(problem)) return std::nullopt;
  json page = {{"nowUtc", UtcText(at.Now)}};
  // All three parts read the same snapshot, so their figures agree with each other. The first part
  // that fails skips the rest, and its problem is the one reported.
  const bool ok = AddTiles(source, at, options, page, problem) &&
                  AddLots(source, at, page, problem) && AddFailures(source, options, page, problem);
  // Ended before the result is looked at, so that a failed query does not leave the transaction
  // open for the next look.
  source.End();
  if (!ok) return std::nullopt;
  return page;
}

}  // namespace trimlex::prodlog
