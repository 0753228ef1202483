#pragma once
// The reports as text for a person at a terminal: the list of records and the summary table.
// Every text from the log has its control bytes escaped.

#include <string>

#include "log/operations.h"
#include "log/summary.h"

namespace trimlex::prodlog {

std::string ListHeading();
// One line of the list: the local start time, bench, lot, the signer's fingerprint, device,
// operation, file, result, fail address, serial number and reason.
std::string ListLine(const LogRecord& r);

// The summary under a heading that names what it groups by and, for periods, the time zone. By
// bench, each row has its line faults beside the yield (LINE, PER HOUR, COMMS, NO RESP, OTHER),
// a rate above the limit is marked '*', and a line under the table names each such bench. By
// lot, a line under the table names the signers of each signed lot.
std::string SummaryText(const Summary& s, const std::string& zone);

// A rate of line faults per hour as the reports show it: "4.5", "0.025" under 0.1.
std::string RateText(double perHour);
// "bench B3: 4.5 line faults per hour, above the limit of 2", the label as the log holds it.
std::string AboveLimitText(const Group& g, double limit);

// "lot L1: signed by ed25519:...": the keys that signed a lot's job, the label as the log holds it.
std::string SignersText(const Group& g);

// "Summary by day, local time Europe/Berlin (CET, UTC+01:00)": the heading of a summary.
std::string SummaryHeading(const Summary& s, const std::string& zone);

// A share as the reports show it: "93.7%".
std::string PercentText(double percent);

// Every filter of `f` as a person reads it, the times local: "lot L-7, bench B1, started from
// 2026-12-24 00:00, before 2026-12-25 00:00"; "every record" for none. The texts as the log
// holds them (a page or a terminal escapes them).
std::string FilterText(const Filter& f);

// The tallies as "VERIFY 3, BLANK 1"; "-" for none.
std::string TalliesText(const std::vector<Tally>& tallies);

}  // namespace trimlex::prodlog
