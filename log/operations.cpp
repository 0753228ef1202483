#include "log/operations.h"

#include <charconv>
#include <cstdio>
#include <utility>

#include "log/log_time.h"

namespace trimlex::prodlog {

const std::vector<std::string_view> kOperationColumns = {
    "id",      "started_utc", "duration_ms", "bench",  "operator",     "lot",
    "port",    "device_path", "firmware",    "device", "package",      "operation",
    "file",    "checksum",    "sha256",      "result", "fail_address", "reason",
    "version", "job",         "job_sha256",  "serial", "cause"};

namespace {

// The filter's texts that choose by equality, with their columns.
std::vector<std::pair<const char*, const std::string*>> Equalities(const Filter& f) {
  return {{"device", &f.Device}, {"file", &f.File},     {"lot", &f.Lot},
          {"bench", &f.Bench},   {"result", &f.Result}, {"operation", &f.Operation},
          {"serial", &f.Serial}};
}

std::string SelectColumns(const LogReader& log) {
  std::string columns;
  for (std::string_view c : kOperationColumns)
    columns += (columns.empty() ? "" : ", ") + std::string(c == "cause" ? log.CauseColumn() : c);
  return columns;
}

std::vector<StepRecord> StepsOf(Statement& steps, std::string_view id) {
  steps.Reset();
  steps.Bind(1, id);
  std::vector<StepRecord> all;
  while (steps.Step())
    all.push_back({steps.Int(0), std::string(steps.Text(1)), std::string(steps.Text(2))});
  return all;
}

}  // namespace

bool SetTimeBounds(Filter& filter, std::string_view since, std::string_view until) {
  const std::optional<LocalBound> from = ParseLocal(since), to = ParseLocal(until);
  if ((!since.empty() && !from) || (!until.empty() && !to)) return false;
  if (from) filter.SinceUtc = UtcText(from->Start);
  if (to) filter.UntilUtc = UtcText(to->End);
  return true;
}

std::string WhereClause(const Filter& filter) {
  std::string where;
  auto add = [&where](const std::string& condition) {
    where += (where.empty() ? " WHERE " : " AND ") + condition;
  };
  if (!filter.SinceUtc.empty()) add("started_utc >= ?");
  if (!filter.UntilUtc.empty()) add("started_utc < ?");
  for (const auto& [column, value] : Equalities(filter))
    if (!value->empty()) add(std::string(column) + " = ?");
  return where;
}

void BindFilter(Statement& statement, const Filter& filter) {
  int n = 0;
  if (!filter.SinceUtc.empty()) statement.Bind(++n, filter.SinceUtc);
  if (!filter.UntilUtc.empty()) statement.Bind(++n, filter.UntilUtc);
  for (const auto& [column, value] : Equalities(filter))
    if (!value->empty()) statement.Bind(++n, *value);
}

void ForEachOperation(const LogReader& log, const Filter& filter, bool withSteps,
                      const std::function<void(const OperationRecord&)>& each) {
  Statement s(log.Db(), "SELECT " + SelectColumns(log) + " FROM operations" + WhereClause(filter) +
                            " ORDER BY started_utc");
  BindFilter(s, filter);
  std::optional<Statement> steps;
  if (withSteps)
    steps.emplace(log.Db(),
                  "SELECT seq, step, result FROM steps WHERE operation_id = ? ORDER BY seq");
  OperationRecord r;
  while (s.Step()) {
    int c = 0;
    auto text = [&s, &c] { return std::string(s.Text(c++)); };
    r.Id = text();
    r.StartedUtc = text();
    r.DurationMs = s.Int(c++);
    for (std::string* field :
         {&r.Bench, &r.Operator, &r.Lot, &r.Port, &r.DevicePath, &r.Firmware, &r.Device, &r.Package,
          &r.Operation, &r.File, &r.Checksum, &r.Sha256, &r.Result})
      *field = text();
    r.FailAddress = s.OptionalInt(c++);
    r.Reason = text();
    r.Version = text();
    r.Job = text();
    r.JobSha256 = text();
    r.Serial = s.OptionalInt(c++);
    r.Cause = text();
    if (steps) r.Steps = StepsOf(*steps, r.Id);
    each(r);
  }
}

std::string AddressText(int64_t address) {
  char text[24];
  std::snprintf(text, sizeof text, "%04llX", static_cast<long long>(address));
  return text;
}

std::optional<int64_t> AddressFromText(std::string_view text) {
  int64_t address = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), address, 16);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || address < 0)
    return std::nullopt;
  return address;
}

}  // namespace trimlex::prodlog
