#include "log/lot_records.h"

#include <map>
#include <nlohmann/json.hpp>
#include <utility>

#include "log/log_record.h"
#include "ops/causes.h"

namespace trimlex::prodlog {

namespace {

// A record's result, reason and cause.
struct Ending {
  std::string Result, Reason, Cause;
};
// Each record by its id.
using Results = std::map<std::string, Ending>;

void FromLog(const LogReader& log, std::string_view jobSha256, Results& results) {
  // A log that no program wrote a job's record to may not have the column yet.
  Statement column(
      log.Db(), "SELECT count(*) FROM pragma_table_info('operations') WHERE name = 'job_sha256'");
  if (!column.Step() || column.Int(0) == 0) return;
  Statement s(log.Db(), "SELECT id, result, reason, " + std::string(log.CauseColumn()) +
                            " FROM operations WHERE job_sha256 = ?");
  s.Bind(1, jobSha256);
  while (s.Step())
    results[std::string(s.Text(0))] = {std::string(s.Text(1)), std::string(s.Text(2)),
                                       std::string(s.Text(3))};
}

// The spool holds one record a line; a line that does not read as one is passed over, as the
// log takes it in.
void FromSpool(std::string_view spool, std::string_view jobSha256, Results& results) {
  for (size_t from = 0; from < spool.size();) {
    const size_t end = std::min(spool.find('\n', from), spool.size());
    const nlohmann::json j = nlohmann::json::parse(spool.substr(from, end - from), nullptr, false);
    if (const std::optional<LogRecord> r = FromJson(j); r && r->JobSha256 == jobSha256)
      results[r->Id] = {r->Result, r->Reason, r->Cause};
    from = end + 1;
  }
}

}  // namespace

LotCounts CountLot(const LogReader* log, std::string_view spool, std::string_view jobSha256) {
  Results results;
  if (log != nullptr) FromLog(*log, jobSha256, results);
  FromSpool(spool, jobSha256, results);
  LotCounts counts;
  for (const auto& [id, r] : results) {
    if (r.Result == "pass")
      ++counts.Passed;
    else if (cause::Judged(cause::OfRecord(r.Result, r.Reason, r.Cause)))
      ++counts.Failed;
  }
  return counts;
}

}  // namespace trimlex::prodlog
