#include "tests/log/log_fixture.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <stdexcept>

#include "log/schema.h"

namespace trimlex::test {

namespace {

void Exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string message = error != nullptr ? error : "sqlite3_exec failed";
    sqlite3_free(error);
    throw std::runtime_error(message);
  }
}

void Insert(sqlite3* db, const FixtureRecord& r) {
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(
      db,
      "INSERT INTO operations (id, started_utc, duration_ms, bench, operator, lot, port, "
      "device_path, firmware, device, package, operation, file, checksum, sha256, result, "
      "fail_address, reason, version, job_sha256, serial, cause, signer) VALUES (?1, ?2, ?14, "
      "?3, 'ann', ?4, 'COM1', '/dev/ttyS0', '4.2', ?5, '40PIN', ?6, ?7, '1A2B', 'ab12', ?8, ?9, "
      "?10, '4.7', ?11, ?12, ?13, ?15)",
      -1, &s, nullptr);
  const std::string* texts[] = {&r.Id,     &r.StartedUtc, &r.Bench, &r.Lot,
                                &r.Device, &r.Operation,  &r.File,  &r.Result};
  for (int i = 0; i < 8; ++i)
    sqlite3_bind_text(s, i + 1, texts[i]->c_str(), -1, SQLITE_TRANSIENT);
  if (r.FailAddress) sqlite3_bind_int64(s, 9, *r.FailAddress);
  sqlite3_bind_text(s, 10, r.Reason.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(s, 11, r.JobSha256.c_str(), -1, SQLITE_TRANSIENT);
  if (r.Serial) sqlite3_bind_int64(s, 12, *r.Serial);
  sqlite3_bind_text(s, 13, r.Cause.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_int64(s, 14, r.DurationMs);
  sqlite3_bind_text(s, 15, r.Signer.c_str(), -1, SQLITE_TRANSIENT);
  if (sqlite3_step(s) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
  sqlite3_finalize(s);
  for (size_t i = 0; i < r.Steps.size(); ++i) {
    const std::string& step = r.Steps[i];
    const size_t colon = step.find(':');
    sqlite3_prepare_v2(db, "INSERT INTO steps VALUES (?1, ?2, ?3, ?4)", -1, &s, nullptr);
    sqlite3_bind_text(s, 1, r.Id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(s, 2, static_cast<int64_t>(i + 1));
    sqlite3_bind_text(s, 3, step.substr(0, colon).c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 4, step.substr(colon + 1).c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(s);
    sqlite3_finalize(s);
  }
}

}  // namespace

FixtureLog::FixtureLog(const std::vector<FixtureRecord>& records, int version) {
  char dir[] = "/tmp/trimlex-log-XXXXXX";
  if (mkdtemp(dir) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = dir;
  path_ = dir_ + "/production.db";
  sqlite3* db = nullptr;
  sqlite3_open(path_.c_str(), &db);
  Exec(db, "BEGIN");
  for (int n = 0; n < prodlog::kSchemaVersion; ++n)
    Exec(db, std::string(prodlog::kMigrations[n]) +
                 "UPDATE schema_version SET version = " + std::to_string(n + 1) + ";");
  if (version >= 0)
    Exec(db, "UPDATE schema_version SET version = " + std::to_string(version) + ";");
  for (const FixtureRecord& r : records)
    Insert(db, r);
  Exec(db, "COMMIT");
  sqlite3_close(db);
}

FixtureLog::~FixtureLog() {
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

CentralEuropeanTime::CentralEuropeanTime() {
  if (const char* tz = std::getenv("TZ")) saved_ = tz;
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();
}

CentralEuropeanTime::~CentralEuropeanTime() {
  if (saved_)
    setenv("TZ", saved_->c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

}  // namespace trimlex::test
