/*
 * Turns a filter into SQL, reads the chosen rows into records and hands them to a callback one by
 * one. Two pairs of functions depend on a shared order: WhereClause and BindFilter walk the filter
 * alike, so that each value meets its own question mark, and SelectColumns and ReadFields walk the
 * record's fields alike, so that each column lands in its own field. A change to one of a pair
 * needs the same change in the other.
 */
#include "log/operations.h"

#include <charconv>
#include <cstdio>
#include <utility>

#include "log/log_time.h"

namespace trimlex::prodlog {

namespace {

// The filter's texts that choose by equality, with their columns.
std::vector<std::pair<const char*, const std::string*>> Equalities(const Filter& f) {
  // The order here decides the parameter numbers. The pointers look into `f`, which must outlive
  // the list.
  return {{"device", &f.Device}, {"file", &f.File},     {"lot", &f.Lot},
          {"bench", &f.Bench},   {"result", &f.Result}, {"operation", &f.Operation},
          {"serial", &f.Serial}};
}

// The columns of every field; a field newer than the log (read as it is, never migrated) is
// empty, or null where it is a number.
std::string SelectColumns(const LogReader& log) {
  std::string columns;
  for (const RecordField& f : kRecordFields) {
    const bool kept = f.Since <= log.Version();
    const std::string_view none = f.Kind == FieldKind::Text ? "''" : "NULL";
    // A column the log lacks still takes its place as a constant, since ReadFields finds values by
    // position alone.
    columns += (columns.empty() ? "" : ", ") + std::string(kept ? f.Column : none);
  }
  return columns;
}

// The steps of the record `id`, in the order they ran.
std::vector<LogStep> StepsOf(Statement& steps, std::string_view id) {
  // One prepared statement serves all the records, so it is rewound before the next id is bound.
  steps.Reset();
  steps.Bind(1, id);
  std::vector<LogStep> all;
  while (steps.Step())
    all.push_back({std::string(steps.Text(0)), std::string(steps.Text(1))});
  return all;
}

// The record of the row `s` stands on, its columns those of SelectColumns.
void ReadFields(const Statement& s, LogRecord& r) {
  int c = 0;
  ForEachField(r, [&s, &c](const RecordField&, auto& value) {
    using Value = std::decay_t<decltype(value)>;
    if constexpr (std::is_same_v<Value, std::string>) {
      value = s.Text(c);
    } else if constexpr (std::is_same_v<Value, int64_t>) {
      value = s.Int(c);
    } else {
      value = s.OptionalInt(c);
    }
    ++c;
  });
}

}  // namespace

bool SetTimeBounds(Filter& filter, std::string_view since, std::string_view until) {
  const std::optional<LocalBound> from = ParseLocal(since), to = ParseLocal(until);
  // Both texts are checked before either bound is set, so a false return leaves the filter as it
  // was. An empty text sets no bound and is no error.
  if ((!since.empty() && !from) || (!until.empty() && !to)) return false;
  if (from) filter.SinceUtc = UtcText(from->Start);
  // `End` of a date alone is the next local midnight and the condition is "<", so "2026-12-25"
  // takes in that whole day.
  if (to) filter.UntilUtc = UtcText(to->End);
  return true;
}

std::string WhereClause(const Filter& filter) {
  std::string where;
  auto add = [&where](const std::string& condition) {
    where += (where.empty() ? " WHERE " : " AND ") + condition;
  };
  // With SinceUtc and Device set this gives " WHERE started_utc >= ? AND device = ?", parameters 1
  // and 2.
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
                      const std::function<void(const LogRecord&)>& each) {
  Statement s(log.Db(), "SELECT " + SelectColumns(log) + " FROM operations" + WhereClause(filter) +
                            " ORDER BY started_utc");
  BindFilter(s, filter);
  std::optional<Statement> steps;
  if (withSteps)
    steps.emplace(log.Db(), "SELECT step, result FROM steps WHERE operation_id = ? ORDER BY seq");
  // The same record is refilled for each row; a callback that keeps one must copy it.
  LogRecord r;
  while (s.Step()) {
    ReadFields(s, r);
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
  // The parse stops at the first character that is no hex digit, so "1A2G" fails the `end` test,
  // while "1A2F" gives 6703. A minus sign is accepted here, hence the test for a negative address.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), address, 16);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || address < 0)
    return std::nullopt;
  return address;
}

}  // namespace trimlex::prodlog
