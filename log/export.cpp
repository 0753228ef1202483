/*
 * Turns operation records and summary groups into CSV text and JSON objects without writing them
 * anywhere. For CSV, CsvHeading and CsvFields each give a list of strings, and CsvLine joins such
 * a list, passing each entry through CsvField for quoting.
 */
#include "log/export.h"

namespace trimlex::prodlog {

using nlohmann::json;

std::string CsvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string quoted = "\"";
  for (char c : text) {
    // An inner quote is written twice, so a"b comes out as "a""b".
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

std::string CsvLine(const std::vector<std::string>& fields) {
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i)
    line += (i == 0 ? "" : ",") + CsvField(fields[i]);
  return line + "\r\n";
}

std::vector<std::string> CsvHeading() {
  std::vector<std::string> heading(kOperationColumns.begin(), kOperationColumns.end());
  heading.emplace_back("steps");
  return heading;
}

// The order must follow kOperationColumns with the steps last, since only position ties a value to
// its heading.
std::vector<std::string> CsvFields(const OperationRecord& r) {
  std::string steps;
  // The blank goes before every step but the first, so two steps read like "erase:ok verify:ok"; a
  // record without steps gives an empty field.
  for (const StepRecord& s : r.Steps)
    steps += (steps.empty() ? "" : " ") + s.Step + ":" + s.Result;
  return {r.Id,
          r.StartedUtc,
          std::to_string(r.DurationMs),
          r.Bench,
          r.Operator,
          r.Lot,
          r.Port,
          r.DevicePath,
          r.Firmware,
          r.Device,
          r.Package,
          r.Operation,
          r.File,
          r.Checksum,
          r.Sha256,
          r.Result,
          r.FailAddress ? std::to_string(*r.FailAddress) : "",
          r.Reason,
          r.Version,
          r.Job,
          r.JobSha256,
          steps};
}

// A missing fail address becomes null here and an empty field in CSV, which keeps it apart from a
// real address 0.
json OperationJson(const OperationRecord& r, bool withSteps) {
  json j = {{"id", r.Id},
            {"started_utc", r.StartedUtc},
            {"duration_ms", r.DurationMs},
            {"bench", r.Bench},
            {"operator", r.Operator},
            {"lot", r.Lot},
            {"port", r.Port},
            {"device_path", r.DevicePath},
            {"firmware", r.Firmware},
            {"device", r.Device},
            {"package", r.Package},
            {"operation", r.Operation},
            {"file", r.File},
            {"checksum", r.Checksum},
            {"sha256", r.Sha256},
            {"result", r.Result},
            {"fail_address", r.FailAddress ? json(*r.FailAddress) : json(nullptr)},
            {"reason", r.Reason},
            {"version", r.Version},
            {"job", r.Job},
            {"job_sha256", r.JobSha256}};
  if (withSteps) {
    // Set to an array before the loop, so a record without steps still shows "steps" as [] and not
    // as null.
    j["steps"] = json::array();
    for (const StepRecord& s : r.Steps)
      j["steps"].push_back({{"seq", s.Seq}, {"step", s.Step}, {"result", s.Result}});
  }
  return j;
}

// Failed and yield are computed by the group's own methods at the time of the call; the tallies
// keep the order they have in the group.
json GroupJson(const Group& g) {
  auto tallies = [](const std::vector<Tally>& all) {
    json list = json::array();
    for (const Tally& t : all)
      list.push_back({{"what", t.What}, {"count", t.Count}});
    return list;
  };
  return {{"group", g.Label},
          {"tested", g.Tested},
          {"passed", g.Passed},
          {"failed", g.Failed()},
          {"yield", g.YieldPercent()},
          {"reasons", tallies(g.Reasons)},
          {"failAddresses", tallies(g.Addresses)}};
}

}  // namespace trimlex::prodlog
