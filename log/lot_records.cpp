#include "log/lot_records.h"

namespace trimlex::prodlog {

LotCounts CountLot(const LogReader& log, std::string_view jobSha256) {
  Statement s(log.Db(),
              "SELECT count(*) FILTER (WHERE result = 'pass'),"
              " count(*) FILTER (WHERE result = 'chip failed' OR (result = 'socket' AND"
              " reason NOT IN ('EMPTY SOCKET', 'foreign part refused')))"
              " FROM operations WHERE job_sha256 = ?");
  s.Bind(1, jobSha256);
  LotCounts counts;
  if (s.Step()) counts = {s.Int(0), s.Int(1)};
  return counts;
}

}  // namespace trimlex::prodlog
