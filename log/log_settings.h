#pragma once
// The production log's settings: the command line first (host options or a batch command's),
// then the log's own settings file, then the defaults: the database in the user's data folder,
// the host name as the bench, the login name as the operator, no lot.

#include <map>
#include <optional>
#include <string>

#include "host/host_options.h"
#include "log/production_log.h"

namespace trimlex::prodlog {

// $XDG_CONFIG_HOME/trimlex9/log.conf, ~/.config/trimlex9/log.conf when that is unset.
std::string SettingsFilePath();
// $XDG_DATA_HOME/trimlex9/production.db, ~/.local/share/trimlex9/production.db when unset.
std::string DefaultLogPath();

// The "key = value" lines of a settings file; '#' begins a comment line, blank lines are
// passed over, and so is a line without '='.
std::map<std::string, std::string> ReadSettingsText(const std::string& text);

// The settings the command line and the settings file give.
LogSettings ResolveLogSettings(const HostLogOptions& given);

// What the settings file asks of the log's reports.
struct ReportSettings {
  std::optional<double> LineFaultLimit;  // line_faults_per_hour: none by default
  std::string Problem;                   // why a value cannot be read, for a usage error
};

// The report settings of a settings file's text, and of the settings file.
ReportSettings ReportSettingsOf(const std::map<std::string, std::string>& file);
ReportSettings ResolveReportSettings();

// Why settings that send the log on to a server cannot be used (a password in its URI, the
// client library missing, a drain time that cannot be read), for a usage error; empty when they
// can, or name no server.
std::string ServerSettingsProblem(const LogSettings& s);

}  // namespace trimlex::prodlog
