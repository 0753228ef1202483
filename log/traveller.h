#pragma once
// The lot traveller: one self-contained HTML page that goes with a production lot to quality. It
// names the lot's job (its name and file's SHA-256, the image and its SHA-256, the checksum, the
// key that signed it), the lot's count and how much of it is done, the yield as passed / judged
// with the records that judged no chip (interruptions, link faults, empty sockets, refused
// parts) apart, the failures by cause as a Pareto chart, the yield per local hour, every record
// of the lot in a table, a flag when the lot made more chips than its count, and a block for the
// sign-off. It prints on A4 with its own print styles.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "log/log_reader.h"
#include "log/operations.h"
#include "log/summary.h"

namespace trimlex::prodlog {

// What a traveller shows: the lot's records through the other filters too.
struct TravellerFilter {
  Filter Records;        // Records.Lot names the lot; the other fields narrow its records
  std::string LogShown;  // the log as the heading names it: its path or the server's URI
};

// One job, image and signer the lot's records ran with, and how many records did.
struct TravellerJob {
  std::string Job, JobSha256, Device, File, Sha256, Checksum, Signer;
  int64_t Records = 0;
};

// The chips of one local hour.
struct TravellerHour {
  std::string Label;  // the hour's local start, "2026-12-24 07:00"
  int64_t Judged = 0, Passed = 0;
};

// One row of the chip table: a record of the lot.
struct TravellerChip {
  std::string Time;  // local start, "2026-12-24 07:10:03"
  std::string Bench, Slot, Operator, Serial, Result, Cause, FailAddress;
  bool Judged = false;  // false: a record counted apart
};

// The figures of a traveller, read from the log.
struct Traveller {
  std::string Lot;
  std::vector<TravellerJob> Jobs;  // in the order the lot first ran them
  std::optional<int64_t> Count;    // from the lots table; none when the log holds no count
  int64_t Records = 0, Judged = 0, Passed = 0;
  int64_t Interrupted = 0, LinkFaults = 0, EmptySockets = 0, ForeignParts = 0;
  std::vector<Tally> Causes;  // the judged failures by cause, most frequent first
  std::vector<TravellerHour> Hours;
  std::vector<TravellerChip> Chips;  // in start order
  int64_t Failed() const { return Judged - Passed; }
  double YieldPercent() const { return Judged == 0 ? 0.0 : 100.0 * Passed / Judged; }
  // True when the lot judged more chips than its count holds.
  bool OverCount() const { return Count && Judged > *Count; }
};

// The count of each lot the log's lots table names: the counts of its jobs (a job file is a
// lot's key) summed. Empty for a log from before lots were kept.
std::map<std::string, int64_t> LotCounts(const LogReader& log);

// The figures of the lot `filter.Records.Lot`. A fault of the database throws LogError.
Traveller ReadTraveller(const LogReader& log, const Filter& filter);

// The traveller's page; `made` is when it was made and `zone` the local time zone, as the
// heading shows them.
std::string TravellerHtml(const Traveller& t, const TravellerFilter& filter,
                          const std::string& made, const std::string& zone);

// The whole page of the lot, made now: what `log report --lot` writes and a server serves.
std::string LotTravellerHtml(const LogReader& log, const TravellerFilter& filter);

}  // namespace trimlex::prodlog
