#include "log/log_record.h"

#include <nlohmann/json.hpp>

namespace trimlex::prodlog {

namespace {

using nlohmann::json;

// The text fields with their JSON names, in the columns' order.
template <typename Record, typename Visit>
void ForEachText(Record& r, Visit visit) {
  visit("id", r.Id);
  visit("started_utc", r.StartedUtc);
  visit("bench", r.Bench);
  visit("operator", r.Operator);
  visit("lot", r.Lot);
  visit("port", r.Port);
  visit("device_path", r.DevicePath);
  visit("firmware", r.Firmware);
  visit("device", r.Device);
  visit("package", r.Package);
  visit("operation", r.Operation);
  visit("file", r.File);
  visit("checksum", r.Checksum);
  visit("sha256", r.Sha256);
  visit("result", r.Result);
  visit("reason", r.Reason);
  visit("version", r.Version);
}

}  // namespace

json ToJson(const LogRecord& r) {
  json j = json::object();
  ForEachText(r, [&j](const char* name, const std::string& value) { j[name] = value; });
  j["duration_ms"] = r.DurationMs;
  j["fail_address"] = r.FailAddress ? json(*r.FailAddress) : json(nullptr);
  json steps = json::array();
  for (const LogStep& s : r.Steps)
    steps.push_back({{"step", s.Step}, {"result", s.Result}});
  j["steps"] = steps;
  j["job"] = r.Job;
  j["job_sha256"] = r.JobSha256;
  j["cause"] = r.Cause;
  if (r.Serial) j["serial"] = *r.Serial;
  return j;
}

std::optional<LogRecord> FromJson(const json& j) {
  if (!j.is_object()) return std::nullopt;
  LogRecord r;
  bool whole = true;
  ForEachText(r, [&](const char* name, std::string& value) {
    const auto at = j.find(name);
    if (at == j.end() || !at->is_string()) {
      whole = false;
    } else {
      value = at->get<std::string>();
    }
  });
  const auto duration = j.find("duration_ms");
  const auto fail = j.find("fail_address");
  const auto steps = j.find("steps");
  if (!whole || duration == j.end() || !duration->is_number_integer() || fail == j.end() ||
      !(fail->is_null() || fail->is_number_integer()) || steps == j.end() || !steps->is_array())
    return std::nullopt;
  // A spool line of a program that kept no serial numbers has none.
  const auto serial = j.find("serial");
  if (serial != j.end() && !serial->is_number_integer()) return std::nullopt;
  if (serial != j.end()) r.Serial = serial->get<int64_t>();
  r.DurationMs = duration->get<int64_t>();
  // A spool line written before records named their job has none.
  // nor, before causes were kept, a cause.
  for (auto [name, value] : {std::pair{"job", &r.Job}, std::pair{"job_sha256", &r.JobSha256},
                             std::pair{"cause", &r.Cause}}) {
    const auto at = j.find(name);
    if (at == j.end()) continue;
    if (!at->is_string()) return std::nullopt;
    *value = at->get<std::string>();
  }
  if (!fail->is_null()) r.FailAddress = fail->get<int64_t>();
  for (const json& s : *steps) {
    if (!s.is_object() || !s.contains("step") || !s.contains("result") || !s["step"].is_string() ||
        !s["result"].is_string())
      return std::nullopt;
    r.Steps.push_back({s["step"].get<std::string>(), s["result"].get<std::string>()});
  }
  return r;
}

}  // namespace trimlex::prodlog
