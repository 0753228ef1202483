/*
 * Settles the log's settings from the command line, the settings file and the defaults, in that
 * order of preference. Each resolve reads the file afresh into a map of texts; Chosen picks one
 * text per key, and numbers are parsed from the picked text. A number that cannot be parsed is not
 * refused on the spot but noted in the result, as a flag or a problem text, for the caller to
 * report.
 */
#include "log/log_settings.h"

#include <pwd.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <optional>
#include <sstream>

#include "host/file_system.h"
#include "log/floor_target.h"

namespace trimlex::prodlog {

namespace {

// The settings file is a few lines; a larger file is not one.
constexpr size_t kMaxSettingsFile = 64 * 1024;

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// $VARIABLE, else ~/FALLBACK; relative values are ignored, as the base directory rules say.
std::string BaseDirectory(const char* variable, const char* fallback) {
  const std::string set = Environment(variable);
  if (!set.empty() && set.front() == '/') return set;
  return Environment("HOME") + "/" + fallback;
}

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  // For "  lot " the first kept character is at 2 and the last at 4, so the length is 4 - 2 + 1 =
  // 3. Dropping the carriage return lets a file with CRLF line ends read the same.
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::string HostName() {
  // The zeroed buffer and the length one short of it keep a terminator at the end even when a long
  // host name is cut off.
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

std::string LoginName() {
  // The environment comes first, an empty variable counting as unset; the password database is
  // asked for the effective user only when neither variable helps.
  for (const char* variable : {"LOGNAME", "USER"})
    if (std::string name = Environment(variable); !name.empty()) return name;
  const passwd* user = getpwuid(geteuid());
  return user != nullptr && user->pw_name != nullptr ? user->pw_name : "";
}

std::string Chosen(const std::optional<std::string>& given,
                   const std::map<std::string, std::string>& file, const std::string& key,
                   const std::string& fallback) {
  // An option given as an empty text still wins, and so does a key with nothing after its '='. The
  // fallback serves only a key that is absent.
  if (given) return *given;
  const auto at = file.find(key);
  return at != file.end() ? at->second : fallback;
}

// The settings file's keys and values; none when there is no file to read.
std::map<std::string, std::string> SettingsFile() {
  const std::optional<std::string> text =
      files::ReadRegularFile(SettingsFilePath(), kMaxSettingsFile);
  return text ? ReadSettingsText(*text) : std::map<std::string, std::string>{};
}

// A number not below 0 in decimal, as "2" or "0.5".
std::optional<double> Decimal(const std::string& text) {
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
  // The whole text must be used up, so "2x" and "1e3" are refused. The test is written as !(value
  // >= 0) because it also turns away "nan", which a plain value < 0 would let through.
  if (text.empty() || error != std::errc() || at != end || !(value >= 0)) return std::nullopt;
  return value;
}

// Whole seconds from 0 to kLongestDrainS.
std::optional<int> Seconds(const std::string& text) {
  // Three digits at most keep the number within 999, so stoi below cannot overflow; signs and
  // blanks are refused as well.
  if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  const int n = std::stoi(text);
  return n <= kLongestDrainS ? std::optional<int>(n) : std::nullopt;
}

}  // namespace

std::string SettingsFilePath() {
  return BaseDirectory("XDG_CONFIG_HOME", ".config") + "/trimlex9/log.conf";
}

std::string DefaultLogPath() {
  return BaseDirectory("XDG_DATA_HOME", ".local/share") + "/trimlex9/production.db";
}

std::map<std::string, std::string> ReadSettingsText(const std::string& text) {
  std::map<std::string, std::string> settings;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const std::string trimmed = Trimmed(line);
    const size_t equals = trimmed.find('=');
    if (trimmed.empty() || trimmed.front() == '#' || equals == std::string::npos) continue;
    // The split is at the first '=', so "path = /a=b" gives the value "/a=b". A key that comes
    // twice keeps its later value.
    settings[Trimmed(trimmed.substr(0, equals))] = Trimmed(trimmed.substr(equals + 1));
  }
  return settings;
}

LogSettings ResolveLogSettings(const HostLogOptions& given) {
  const std::map<std::string, std::string> file = SettingsFile();
  LogSettings s;
  const auto enabled = file.find("enabled");
  // A path on the command line turns the log on even where the file says "enabled = no", while Off
  // beats both. In the file, only the exact text "no" disables it.
  s.Enabled = !given.Off && (given.Path || enabled == file.end() || enabled->second != "no");
  s.Path = Chosen(given.Path, file, "path", DefaultLogPath());
  // A server named in place of the file: every record goes to the embedded log first, the one
  // the settings file names or the default one, and from there to the server.
  if (IsServerTarget(s.Path)) {
    // The server has to be saved before the path is replaced by that of the embedded log.
    s.Server = s.Path;
    const auto path = file.find("path");
    s.Path = path != file.end() && !IsServerTarget(path->second) ? path->second : DefaultLogPath();
  }
  const std::string drain = Chosen(given.Drain, file, "drain", std::to_string(kDefaultDrainS));
  const std::optional<int> seconds = Seconds(drain);
  // An unreadable drain time is replaced by the default, and only DrainValid still tells;
  // ServerSettingsProblem reports it when a server is in use.
  s.DrainValid = seconds.has_value();
  s.DrainS = seconds.value_or(kDefaultDrainS);
  s.Bench = Chosen(given.Bench, file, "bench", HostName());
  s.Operator = Chosen(given.Operator, file, "operator", LoginName());
  s.Lot = Chosen(given.Lot, file, "lot", "");
  return s;
}

ReportSettings ReportSettingsOf(const std::map<std::string, std::string>& file) {
  ReportSettings s;
  const auto limit = file.find("line_faults_per_hour");
  if (limit == file.end()) return s;
  // The limit is empty both for an absent key and for an unreadable value; a Problem text tells
  // the second from the first.
  s.LineFaultLimit = Decimal(limit->second);
  if (!s.LineFaultLimit)
    s.Problem = SettingsFilePath() +
                ": line_faults_per_hour takes a number of faults per hour "
                "(as 2 or 0.5), not " +
                limit->second;
  return s;
}

ReportSettings ResolveReportSettings() {
  return ReportSettingsOf(SettingsFile());
}

std::string ServerSettingsProblem(const LogSettings& s) {
  // With the log off or no server named, nothing is checked, so a bad drain time does not stop a
  // command that has no use for it.
  if (!s.Enabled || s.Server.empty()) return "";
  if (std::string refused = CheckServerTarget(s.Server); !refused.empty()) return refused;
  if (!s.DrainValid)
    return "--log-drain takes whole seconds, 0 to " + std::to_string(kLongestDrainS);
  return "";
}

}  // namespace trimlex::prodlog
