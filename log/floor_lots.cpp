// The places of production lots on the floor's server: the budget of every bench's runs.

#include <algorithm>
#include <ctime>

#include "log/floor_server.h"
#include "log/log_time.h"

namespace trimlex::prodlog {

namespace {

// The first key of the lock under which one holder at a time changes a lot's places; the
// second is the hash of the lot's key.
constexpr const char* kLotLock = "SELECT pg_advisory_xact_lock(73103821, hashtext($1))";

// Left open after DO: the callers below add NOTHING to keep a row that exists, or an UPDATE to
// replace its figures.
constexpr const char* kHolderRow =
    "INSERT INTO lots (job_sha256, job, lot, count, server, bench, holder, places, done, "
    "at_work, server_knows, updated_utc) VALUES ($1, $2, $3, $4, '', $5, $6, $7, $8, $9, 1, $10) "
    "ON CONFLICT (job_sha256, server, bench, holder) DO ";

// The first field of the first row; no rows or a NULL count as 0.
int64_t Number(const std::optional<std::vector<FloorRow>>& rows) {
  return rows && !rows->empty() && rows->front()[0] ? std::stoll(*rows->front()[0]) : 0;
}

}  // namespace

bool FloorServer::HoldLotPlacesInside(const LotPlacesAsk& q, LotPlacesAnswer& a) {
  // Held until the transaction ends, so this must run inside one. Without it two benches could
  // read the same sum and both be given the last places.
  if (!Select(kLotLock, {q.JobSha256}, a.Problem)) return false;
  const std::string now = UtcText(std::time(nullptr));
  // Earlier runs get a row of their own, with all their places done. Later asks leave it
  // unchanged, so they are not counted twice. A negative Earlier adds none.
  if (q.Earlier >= 0 &&
      !Select((std::string(kHolderRow) + "NOTHING").c_str(),
              {q.JobSha256, q.Job, q.Lot, std::to_string(q.Count), q.Bench, "earlier runs",
               std::to_string(q.Earlier), std::to_string(q.Earlier), "0", now},
              a.Problem))
    return false;
  const auto others = Select(
      "SELECT coalesce(sum(places), 0) FROM lots WHERE job_sha256 = $1 AND server = '' "
      "AND NOT (bench = $2 AND holder = $3)",
      {q.JobSha256, q.Bench, q.Holder}, a.Problem);
  if (!others) return false;
  // What the others leave of the count, but at least what this holder has done or at work. With a
  // count of 100, 50 asked, 10 done and 5 at work: others holding 70 leave 30; others holding 95
  // leave 5, yet 15 are given.
  const int64_t given = std::max(q.Done + q.AtWork, std::min(q.Places, q.Count - Number(others)));
  static const std::string update =
      std::string(kHolderRow) +
      "UPDATE SET places = excluded.places, done = excluded.done, at_work = excluded.at_work, "
      "updated_utc = excluded.updated_utc";
  if (!Select(update.c_str(),
              {q.JobSha256, q.Job, q.Lot, std::to_string(q.Count), q.Bench, q.Holder,
               std::to_string(given), std::to_string(q.Done), std::to_string(q.AtWork), now},
              a.Problem))
    return false;
  // Read after the update, so this holder's new figure is in the sum.
  const auto done =
      Select("SELECT coalesce(sum(done), 0) FROM lots WHERE job_sha256 = $1 AND server = ''",
             {q.JobSha256}, a.Problem);
  if (!done) return false;
  a.Given = true;
  a.Places = given;
  a.Taken = Number(others) + given;
  a.Done = Number(done);
  return true;
}

LotPlacesAnswer FloorServer::HoldLotPlaces(const LotPlacesAsk& ask) {
  LotPlacesAnswer answer;
  if (!Exec("BEGIN", answer.Problem)) return answer;
  // Given is set before the transaction ends, so an end that fails takes it back.
  if (!EndTransaction(HoldLotPlacesInside(ask, answer), answer.Problem)) answer.Given = false;
  return answer;
}

}  // namespace trimlex::prodlog
