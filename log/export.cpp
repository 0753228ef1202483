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

namespace {

// The record's fields under the names of the chip commands' JSON records, which the CSV heading
// uses too, in the CSV's order; a field the record has no value for is null. The fail address is
// four hex digits, as the list, the summary and the programmer's screens give addresses.
std::vector<std::pair<std::string, json>> NamedFields(const LogRecord& r) {
  std::vector<std::pair<std::string, json>> named;
  ForEachField(r, [&named](const RecordField& f, const auto& value) {
    using Value = std::decay_t<decltype(value)>;
    json shown;
    if constexpr (std::is_same_v<Value, std::optional<int64_t>>) {
      if (value) shown = f.Kind == FieldKind::Address ? json(AddressText(*value)) : json(*value);
    } else {
      shown = value;
    }
    named.emplace_back(f.Name, std::move(shown));
  });
  return named;
}

std::string CsvText(const json& value) {
  if (value.is_null()) return "";
  return value.is_string() ? value.get<std::string>() : value.dump();
}

}  // namespace

std::vector<std::string> CsvHeading() {
  std::vector<std::string> heading;
  for (const auto& [name, value] : NamedFields(LogRecord{}))
    heading.push_back(name);
  heading.emplace_back("steps");
  return heading;
}

std::vector<std::string> CsvFields(const LogRecord& r) {
  std::vector<std::string> fields;
  for (const auto& [name, value] : NamedFields(r))
    fields.push_back(CsvText(value));
  std::string steps;
  for (const LogStep& s : r.Steps)
    steps += (steps.empty() ? "" : " ") + s.Step + ":" + s.Result;
  fields.push_back(steps);
  return fields;
}

json OperationJson(const LogRecord& r, bool withSteps) {
  json j = json::object();
  for (const auto& [name, value] : NamedFields(r))
    j[name] = value;
  // A chip without a serial number has none in its record, as in the chip command's.
  for (const RecordField& f : kRecordFields)
    if (f.Kind == FieldKind::Serial && j[f.Name].is_null()) j.erase(f.Name);
  if (withSteps) {
    // The steps are numbered from 1 in the order they ran, as the log numbers them.
    j["steps"] = json::array();
    for (size_t i = 0; i < r.Steps.size(); ++i)
      j["steps"].push_back(
          {{"seq", i + 1}, {"step", r.Steps[i].Step}, {"result", r.Steps[i].Result}});
  }
  return j;
}

json GroupJson(const Group& g) {
  auto tallies = [](const std::vector<Tally>& all) {
    json list = json::array();
    for (const Tally& t : all)
      list.push_back({{"what", t.What}, {"count", t.Count}});
    return list;
  };
  json j = {{"group", g.Label},
            {"tested", g.Tested},
            {"passed", g.Passed},
            {"failed", g.Failed()},
            {"yield", g.YieldPercent()},
            {"causes", tallies(g.Causes)},
            {"failAddresses", tallies(g.Addresses)},
            {"apart", g.Apart},
            {"apartCauses", tallies(g.ApartCauses)}};
  if (g.Line)
    j["lineFaults"] = {{"count", g.Line->Count()},
                       {"commsError", g.Line->CommsError},
                       {"noResponse", g.Line->NoResponse},
                       {"other", g.Line->Other},
                       {"workingHours", g.Line->WorkingHours()},
                       {"perHour", g.Line->PerHour()},
                       {"aboveLimit", g.Line->AboveLimit}};
  return j;
}

}  // namespace trimlex::prodlog
