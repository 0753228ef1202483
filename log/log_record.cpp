/*
 * Turns a record into a JSON object and back by walking the one field table, so both directions
 * follow a change to it. The member's type picks the Read overload, and the field's kind decides
 * how an absent optional number is written and read. The steps are outside the table and handled
 * on their own. Reading gives a complete record or nothing.
 */
#include "log/log_record.h"

#include <nlohmann/json.hpp>

namespace trimlex::prodlog {

namespace {

using nlohmann::json;

std::vector<std::string_view> ColumnsOf() {
  std::vector<std::string_view> columns;
  for (const RecordField& f : kRecordFields)
    columns.push_back(f.Column);
  return columns;
}

// A field's value from its JSON value: false when that is of the wrong kind.
bool Read(const RecordField&, const json& from, std::string& value) {
  if (!from.is_string()) return false;
  value = from.get<std::string>();
  return true;
}

bool Read(const RecordField&, const json& from, int64_t& value) {
  if (!from.is_number_integer()) return false;
  value = from.get<int64_t>();
  return true;
}

bool Read(const RecordField& f, const json& from, std::optional<int64_t>& value) {
  // Null stands for no fail address and leaves the value empty. A null serial is refused, because
  // ToJson leaves that key out instead.
  if (from.is_null()) return f.Kind == FieldKind::Address;
  if (!from.is_number_integer()) return false;
  value = from.get<int64_t>();
  return true;
}

}  // namespace

const std::vector<std::string_view> kOperationColumns = ColumnsOf();

json ToJson(const LogRecord& r) {
  json j = json::object();
  ForEachField(r, [&j](const RecordField& f, const auto& value) {
    using Value = std::decay_t<decltype(value)>;
    if constexpr (std::is_same_v<Value, std::optional<int64_t>>) {
      // The address key is written even without a value: it dates from version 1, and FromJson
      // refuses a record that lacks such a field.
      if (value || f.Kind == FieldKind::Address) j[f.Column] = value ? json(*value) : json(nullptr);
    } else {
      j[f.Column] = value;
    }
  });
  json steps = json::array();
  for (const LogStep& s : r.Steps)
    steps.push_back({{"step", s.Step}, {"result", s.Result}});
  j["steps"] = steps;
  return j;
}

std::optional<LogRecord> FromJson(const json& j) {
  if (!j.is_object()) return std::nullopt;
  LogRecord r;
  bool whole = true;
  ForEachField(r, [&](const RecordField& f, auto& value) {
    const auto at = j.find(f.Column);
    // A spool line of an older program has none of the fields added since.
    if (at == j.end()) {
      // A line without "cause" (since 6) passes and leaves the member empty; one without "lot"
      // (since 1) is refused. The same rule lets an absent serial through.
      whole = whole && f.Since > 1;
    } else {
      whole = whole && Read(f, *at, value);
    }
  });
  const auto steps = j.find("steps");
  if (!whole || steps == j.end() || !steps->is_array()) return std::nullopt;
  for (const json& s : *steps) {
    if (!s.is_object() || !s.contains("step") || !s.contains("result") || !s["step"].is_string() ||
        !s["result"].is_string())
      return std::nullopt;
    r.Steps.push_back({s["step"].get<std::string>(), s["result"].get<std::string>()});
  }
  return r;
}

}  // namespace trimlex::prodlog
