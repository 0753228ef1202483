// The production log below the front ends: the database file and its schema, the records'
// fields as they go in, the spool that keeps what the database could not take, the settings.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>

#include "host/receive_ring.h"
#include "host/testing/unconnected_line.h"
#include "log/log_reader.h"
#include "log/log_settings.h"
#include "log/log_time.h"
#include "log/operations.h"
#include "log/production_log.h"
#include "log/record_fields.h"
#include "log/schema.h"
#include "log/sqlite_store.h"
#include "ops/station.h"
#include "tests/log/log_db.h"
#include "tests/support/test_program.h"

namespace trimlex::prodlog {
namespace {

using test::Execute;
using test::QueryRows;
using test::TempCurrentDir;

LogRecord Sample(ProductionLog& log) {
  LogRecord r = log.Begin("auto", std::chrono::system_clock::time_point{});
  r.DurationMs = 1234;
  r.Port = "COM2";
  r.DevicePath = "/dev/ttyUSB0";
  r.Firmware = "Rev 6.3";
  r.Device = "QM9X490";
  r.Package = "44PIN";
  r.File = "A'B.HEX";
  r.Checksum = "$D230";
  r.Sha256 = std::string(64, 'a');
  r.Result = "chip failed";
  r.FailAddress = 0x1234;
  r.Reason = "FAIL";
  r.Cause = "verify-mismatch";
  r.Steps = {{"blank", "pass"}, {"program", "pass"}, {"verify", "fail"}};
  r.Job = "Door controller";
  r.JobSha256 = std::string(64, 'b');
  r.Serial = 1000001;
  r.Slot = "3";
  r.Signer = "ed25519:" + std::string(16, 'c');
  return r;
}

std::string SpoolText(const ProductionLog& log) {
  std::ifstream in(log.SpoolPath());
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ProductionLog, ARecordGoesInWholeWithItsStepsAndOnlyOnce) {
  TempCurrentDir dir;
  ProductionLog log({true, dir.path() + "/made/on/demand/p.db", "bench 7", "ann", "L-42"});
  const LogRecord r = Sample(log);
  EXPECT_EQ(log.Write(r).How, Kept::Written);
  // The same record again, as a spool taken in twice would give it: it stays one record.
  EXPECT_EQ(log.Write(r).How, Kept::Written);
  const std::string db = log.Settings().Path;
  EXPECT_EQ(QueryRows(db, "SELECT * FROM operations"),
            (std::vector<std::vector<std::string>>{{r.Id,
                                                    "1970-01-01T00:00:00.000Z",
                                                    "1234",
                                                    "bench 7",
                                                    "ann",
                                                    "L-42",
                                                    "COM2",
                                                    "/dev/ttyUSB0",
                                                    "Rev 6.3",
                                                    "QM9X490",
                                                    "44PIN",
                                                    "auto",
                                                    "A'B.HEX",
                                                    "$D230",
                                                    std::string(64, 'a'),
                                                    "chip failed",
                                                    "4660",
                                                    "FAIL",
                                                    TRIMLEX_VERSION,
                                                    "Door controller",
                                                    std::string(64, 'b'),
                                                    "1000001",
                                                    "verify-mismatch",
                                                    "3",
                                                    "ed25519:" + std::string(16, 'c')}}));
  EXPECT_EQ(QueryRows(db, "SELECT seq, step, result FROM steps ORDER BY seq"),
            (std::vector<std::vector<std::string>>{
                {"1", "blank", "pass"}, {"2", "program", "pass"}, {"3", "verify", "fail"}}));
  EXPECT_EQ(QueryRows(db, "PRAGMA journal_mode")[0][0], "wal");
  EXPECT_EQ(QueryRows(db, "SELECT version FROM schema_version")[0][0],
            std::to_string(kSchemaVersion));
}

// The field table is the log's table: its columns in their order, and each field the store
// writes comes back from the reports' reader into the same field (a field the insert or the
// select left out, or read into another, would not).
TEST(RecordFields, TheTableIsTheLogsColumnsAndEachFieldReadsBackAsWritten) {
  TempCurrentDir dir;
  ProductionLog log({true, dir.path() + "/p.db", "bench 7", "ann", "L-42"});
  const LogRecord r = Sample(log);
  ASSERT_EQ(log.Write(r).How, Kept::Written);
  std::vector<std::vector<std::string>> columns;
  for (const std::vector<std::string>& c :
       QueryRows(log.Settings().Path, "PRAGMA table_info(operations)"))
    columns.push_back({c[1]});
  std::vector<std::vector<std::string>> fields;
  for (std::string_view c : kOperationColumns)
    fields.push_back({std::string(c)});
  EXPECT_EQ(fields, columns);
  std::string problem;
  const std::unique_ptr<LogReader> reader = LogReader::Open(log.Settings().Path, problem);
  ASSERT_NE(reader, nullptr) << problem;
  std::vector<nlohmann::json> read;
  ForEachOperation(*reader, Filter{}, true,
                   [&read](const LogRecord& back) { read.push_back(ToJson(back)); });
  EXPECT_EQ(read, std::vector<nlohmann::json>{ToJson(r)});
}

class NoPauses : public Pauses {
 public:
  void DelayMs(int, int64_t) override {}
};

// What the station knows comes from it, what the front end adds and how the operation ended are
// kept whole: the record is Sample's.
TEST(ProductionLog, ARecordIsTheStationsFactsTheFrontEndsAndTheEndWhole) {
  TempCurrentDir dir;
  ProductionLog log({true, dir.path() + "/p.db", "b", "o", ""});
  ReceiveRing ring;
  UnconnectedLine line(ring);
  NoPauses pauses;
  Station st(line, pauses);
  st.Device = DeviceNumberOf("QM9X490");
  st.Link.FirmwareRevision = "Rev 6.3";
  st.Buf.ChecksumText = "$D230";
  EXPECT_EQ(FactsOf(st).Package, "40PIN");
  st.PackageSuffix = "/44";
  StationFacts facts = FactsOf(st);
  EXPECT_EQ(facts.Port + facts.DevicePath + facts.File + facts.Sha256 + facts.Job, "");
  facts.Port = "COM2";
  facts.DevicePath = "/dev/ttyUSB0";
  facts.File = "A'B.HEX";
  facts.Sha256 = std::string(64, 'a');
  facts.Job = "Door controller";
  facts.JobSha256 = std::string(64, 'b');
  facts.Slot = "3";
  facts.Signer = "ed25519:" + std::string(16, 'c');
  const OperationEnd end{"chip failed",
                         "FAIL",
                         "verify-mismatch",
                         0x1234,
                         {{"blank", "pass"}, {"program", "pass"}, {"verify", "fail"}},
                         1000001};
  LogRecord made =
      RecordOf(log.Settings(), "auto", std::chrono::system_clock::time_point{}, 1234, facts, end);
  const LogRecord sample = Sample(log);
  EXPECT_NE(made.Id, sample.Id);
  made.Id = sample.Id;
  EXPECT_EQ(ToJson(made), ToJson(sample));
}

TEST(ProductionLog, ANullFailAddressAndNoStepsAreKeptSo) {
  TempCurrentDir dir;
  ProductionLog log({true, dir.path() + "/p.db", "b", "o", ""});
  LogRecord r = log.Begin("blank", std::chrono::system_clock::now());
  r.Result = "pass";
  ASSERT_EQ(log.Write(r).How, Kept::Written);
  EXPECT_EQ(QueryRows(log.Settings().Path, "SELECT fail_address, lot FROM operations"),
            (std::vector<std::vector<std::string>>{{"NULL", ""}}));
  EXPECT_TRUE(QueryRows(log.Settings().Path, "SELECT * FROM steps").empty());
}

// A log of the version before causes: each row that did not pass gets the cause its result,
// reason, failed step or operation names, and the step an interruption cut off is no failure.
TEST(SqliteStore, TheRowsOfALogFromBeforeCausesGetTheirs) {
  TempCurrentDir dir;
  const std::string path = dir.path() + "/old.db";
  std::string problem;
  ASSERT_NE(OpenSqliteStore(path, problem), nullptr) << problem;
  Execute(path,
          "DROP TABLE bench_status; ALTER TABLE operations DROP COLUMN slot; "
          "ALTER TABLE operations DROP COLUMN signer; "
          "DROP TABLE lots; ALTER TABLE operations DROP COLUMN cause; "
          "UPDATE schema_version SET version = 5");
  struct Old {
    const char* Operation;
    const char* Result;
    const char* Reason;
    const char* Steps;  // "step:result ..."
    const char* Cause;  // as the migration names it
  };
  const Old rows[] = {
      {"auto", "pass", "", "blank:pass program:pass", ""},
      {"auto", "chip failed", "FAIL", "blank:pass program:pass verify:fail", "verify-mismatch"},
      {"auto", "chip failed", "FAIL", "erase:fail", "erase"},
      {"auto", "interrupted", "interrupted", "blank:pass program:fail", "interrupted"},
      {"program", "socket", "EMPTY SOCKET", "", "empty-socket"},
      {"blank", "socket", "FAULTY DEVICE", "", "faulty"},
      {"program", "socket", "foreign part refused", "", "foreign-part"},
      {"auto", "socket", "SECURED", "blank:fail", "secured"},
      {"verify", "chip failed", "FAIL", "", "verify-mismatch"},
      {"program", "chip failed", "FAIL", "", "program"},
      {"encryption", "chip failed", "ENCRYPTION", "", "encryption"},
      {"read", "link", "No Response", "", "link-fault"},
  };
  std::vector<std::vector<std::string>> expected;
  for (size_t i = 0; i < std::size(rows); ++i) {
    const std::string id = "r" + std::to_string(i + 10);
    Execute(path,
            "INSERT INTO operations (id, started_utc, duration_ms, bench, operator, lot, port, "
            "device_path, firmware, device, package, operation, file, checksum, sha256, result, "
            "reason, version) VALUES ('" +
                id + "', 't', 1, 'b', 'o', '', 'COM1', 'd', 'f', 'QM310', '40PIN', '" +
                rows[i].Operation + "', '', '', '', '" + rows[i].Result + "', '" + rows[i].Reason +
                "', '4.7')");
    std::istringstream steps(rows[i].Steps);
    std::string step;
    for (int seq = 1; steps >> step; ++seq) {
      const size_t colon = step.find(':');
      Execute(path, "INSERT INTO steps VALUES ('" + id + "', " + std::to_string(seq) + ", '" +
                        step.substr(0, colon) + "', '" + step.substr(colon + 1) + "')");
    }
    expected.push_back({id, rows[i].Cause});
  }
  ASSERT_NE(OpenSqliteStore(path, problem), nullptr) << problem;
  EXPECT_EQ(QueryRows(path, "SELECT id, cause FROM operations ORDER BY id"), expected);
  EXPECT_EQ(QueryRows(path, "SELECT step, result FROM steps WHERE operation_id = 'r13'"),
            (std::vector<std::vector<std::string>>{{"blank", "pass"}, {"program", "interrupted"}}));
}

TEST(SqliteStore, ALogOfANewerSchemaOrNoDatabaseIsRefusedByName) {
  TempCurrentDir dir;
  const std::string newer = dir.path() + "/newer.db";
  std::string problem;
  ASSERT_NE(OpenSqliteStore(newer, problem), nullptr) << problem;
  Execute(newer, "UPDATE schema_version SET version = " + std::to_string(kSchemaVersion + 1));
  EXPECT_EQ(OpenSqliteStore(newer, problem), nullptr);
  EXPECT_EQ(problem, newer + " is a production log of schema version " +
                         std::to_string(kSchemaVersion + 1) + ", newer than this program's " +
                         std::to_string(kSchemaVersion) + ": write it with a newer trimlex9");
  // The refusal leaves the newer log as it was.
  EXPECT_EQ(QueryRows(newer, "SELECT version FROM schema_version")[0][0],
            std::to_string(kSchemaVersion + 1));

  dir.WriteFile("junk.db", std::string(8192, 'x'));
  EXPECT_EQ(OpenSqliteStore(dir.path() + "/junk.db", problem), nullptr);
  EXPECT_NE(problem.find("not a database"), std::string::npos) << problem;
}

// Another program's database, in either journal, is looked at only: not a byte of it changes,
// its journal's mode stays, and what its write-ahead journal holds is not folded into it.
TEST(SqliteStore, AnotherProgramsDatabaseIsLeftByteForByte) {
  TempCurrentDir dir;
  const std::string customers =
      "CREATE TABLE customers (name TEXT); INSERT INTO customers VALUES ('ann')";
  Execute(dir.path() + "/delete.db", customers);
  {
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((dir.path() + "/wal.db").c_str(), &other), SQLITE_OK);
    sqlite3_db_config(other, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_exec(other, ("PRAGMA journal_mode = WAL; " + customers).c_str(), nullptr, nullptr,
                 nullptr);
    sqlite3_close(other);
  }
  for (const std::string name : {"delete.db", "wal.db"}) {
    SCOPED_TRACE(name);
    const std::string path = dir.path() + "/" + name;
    const std::string bytes = dir.ReadFile(name);
    const std::string journal = dir.ReadFile(name + "-wal");
    std::string problem;
    EXPECT_EQ(OpenSqliteStore(path, problem), nullptr);
    EXPECT_EQ(problem, path + " is not a production log");
    EXPECT_TRUE(dir.ReadFile(name) == bytes) << "the database is changed";
    EXPECT_TRUE(dir.ReadFile(name + "-wal") == journal) << "its journal is changed";
    EXPECT_EQ(QueryRows(path, "PRAGMA journal_mode")[0][0], name.substr(0, name.find('.')));
  }
}

TEST(SqliteStore, AnOlderLogIsBroughtUpToTheSchema) {
  TempCurrentDir dir;
  const std::string db = dir.path() + "/old.db";
  // A log of version 0: only the version table, as a log made before the first tables.
  Execute(db,
          "CREATE TABLE schema_version (version INTEGER NOT NULL); "
          "INSERT INTO schema_version VALUES (0); DROP TABLE schema_version;");
  std::string problem;
  ASSERT_NE(OpenSqliteStore(db, problem), nullptr) << problem;
  EXPECT_EQ(QueryRows(db, "SELECT version FROM schema_version")[0][0],
            std::to_string(kSchemaVersion));
  EXPECT_EQ(QueryRows(db, "SELECT count(*) FROM sqlite_master WHERE name = 'operations_lot'")[0][0],
            "1");
}

// The faults a log file can have, each with what the write reports: the record goes to the
// spool, and the first write that reaches a sound log takes the spool in.
TEST(SqliteStore, ProgramsThatMakeOneNewLogAtOnceAllOpenIt) {
  // Each round a new file, opened by several programs at the same moment, as the programs of a
  // bench do on its first run.
  test::TempCurrentDir dir;
  for (int round = 0; round < 30; ++round) {
    const std::string path = dir.path() + "/new-" + std::to_string(round) + ".db";
    std::vector<pid_t> programs;
    for (int p = 0; p < 6; ++p) {
      const pid_t pid = fork();
      if (pid == 0) {
        // A program opens the log more than once: its store, its serial numbers.
        std::string problem;
        const Db store = OpenLogDb(path, problem);
        const Db serials = OpenLogDb(path, problem);
        _exit(store && serials ? 0 : 1);
      }
      programs.push_back(pid);
    }
    int opened = 0;
    for (const pid_t pid : programs) {
      int status = 0;
      waitpid(pid, &status, 0);
      opened += WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    EXPECT_EQ(opened, 6) << "round " << round;
  }
}

TEST(ProductionLog, ARecordTheLogCannotTakeIsSpooledAndTakenInLater) {
  struct Fault {
    const char* What;
    void (*Make)(const std::string& db);
    void (*Mend)(const std::string& db);
  };
  const Fault faults[] = {
      {"a directory in its place",
       [](const std::string& db) { std::filesystem::create_directory(db); },
       [](const std::string& db) { std::filesystem::remove(db); }},
      {"no database", [](const std::string& db) { std::ofstream(db) << std::string(4096, 'x'); },
       [](const std::string& db) { std::filesystem::remove(db); }},
      {"a newer schema",
       [](const std::string& db) {
         std::string p;
         OpenSqliteStore(db, p);
         Execute(db, "UPDATE schema_version SET version = 99");
       },
       [](const std::string& db) {
         Execute(db, "UPDATE schema_version SET version = " + std::to_string(kSchemaVersion));
       }},
  };
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.What);
    TempCurrentDir dir;
    const std::string db = dir.path() + "/p.db";
    f.Make(db);
    ProductionLog log({true, db, "b", "o", "L"});
    const LogRecord first = Sample(log);
    const WriteReport w = log.Write(first);
    EXPECT_EQ(w.How, Kept::Spooled);
    EXPECT_FALSE(w.Problem.empty());
    EXPECT_EQ(log.Message(first, w), "production log " + db + " not written (" + w.Problem +
                                         "): the record is kept in " + db + ".spool");
    EXPECT_EQ(log.Spooled(), 1);
    f.Mend(db);
    const LogRecord second = Sample(log);
    EXPECT_EQ(log.Write(second).How, Kept::Written);
    EXPECT_EQ(QueryRows(db, "SELECT id FROM operations ORDER BY started_utc, id").size(), 2u);
    EXPECT_EQ(QueryRows(db, "SELECT count(*) FROM operations WHERE id = '" + first.Id + "'")[0][0],
              "1");
    EXPECT_EQ(SpoolText(log), "");
  }
}

TEST(ProductionLog, ALockedLogIsWaitedForThenSpooled) {
  TempCurrentDir dir;
  const std::string db = dir.path() + "/p.db";
  ProductionLog log({true, db, "b", "o", ""});
  ASSERT_EQ(log.Write(Sample(log)).How, Kept::Written);
  sqlite3* other = nullptr;
  sqlite3_open(db.c_str(), &other);
  sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
  const auto before = std::chrono::steady_clock::now();
  const WriteReport w = log.Write(Sample(log));
  const auto waited = std::chrono::steady_clock::now() - before;
  sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_EQ(w.How, Kept::Spooled);
  EXPECT_NE(w.Problem.find("locked"), std::string::npos) << w.Problem;
  EXPECT_GE(waited, std::chrono::milliseconds(kBusyTimeoutMs));
  EXPECT_EQ(log.Write(Sample(log)).How, Kept::Written);
  EXPECT_EQ(QueryRows(db, "SELECT count(*) FROM operations")[0][0], "3");
}

// A writer killed at any moment (a power cut, as near as a test gets) leaves a log that opens
// whole, with every record it had reported written and each record's steps with it.
TEST(ProductionLog, AKilledWriterLeavesALogWithEveryRecordItReportedWritten) {
  TempCurrentDir dir;
  const std::string db = dir.path() + "/p.db";
  std::set<std::string> reported;
  for (int round = 0; round < 6; ++round) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(fds[0]);
      ProductionLog log({true, db, "b", "o", ""});
      for (;;) {
        const LogRecord r = Sample(log);
        if (log.Write(r).How == Kept::Written && write(fds[1], r.Id.data(), r.Id.size()) < 0)
          _exit(1);
      }
    }
    close(fds[1]);
    usleep(static_cast<useconds_t>(30000 + round * 17000));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    char id[36];
    while (read(fds[0], id, sizeof id) == static_cast<ssize_t>(sizeof id))
      reported.insert(std::string(id, sizeof id));
    close(fds[0]);
  }
  ASSERT_GT(reported.size(), 6u);
  EXPECT_EQ(QueryRows(db, "PRAGMA integrity_check"),
            (std::vector<std::vector<std::string>>{{"ok"}}));
  std::set<std::string> stored;
  for (const auto& row : QueryRows(db, "SELECT id FROM operations"))
    stored.insert(row[0]);
  for (const std::string& id : reported)
    EXPECT_TRUE(stored.count(id)) << id << " was reported written and is not in the log";
  EXPECT_EQ(QueryRows(db, "SELECT count(*) FROM steps")[0][0], std::to_string(3 * stored.size()));
}

TEST(ProductionLog, ARecordNeitherTheLogNorTheSpoolTakesIsReportedLost) {
  TempCurrentDir dir;
  dir.WriteFile("plain", "a file, not a folder");
  ProductionLog log({true, dir.path() + "/plain/p.db", "b", "o", ""});
  const LogRecord r = Sample(log);
  const WriteReport w = log.Write(r);
  EXPECT_EQ(w.How, Kept::Lost);
  EXPECT_EQ(log.Lost(), 1);
  const std::string message = log.Message(r, w);
  EXPECT_TRUE(message.ends_with("): record " + r.Id + " is lost")) << message;
}

TEST(ProductionLog, ASpoolLineCutShortIsDroppedAndTheWholeOnesTakenIn) {
  TempCurrentDir dir;
  const std::string db = dir.path() + "/p.db";
  ProductionLog log({true, db, "b", "o", ""});
  const LogRecord kept = Sample(log);
  std::string problem;
  ASSERT_TRUE(AppendToSpool(log.SpoolPath(), kept, problem)) << problem;
  std::ofstream(log.SpoolPath(), std::ios::app) << R"({"id":"cut short)";
  ASSERT_EQ(log.Write(Sample(log)).How, Kept::Written);
  EXPECT_EQ(QueryRows(db, "SELECT count(*) FROM operations WHERE id = '" + kept.Id + "'")[0][0],
            "1");
  EXPECT_EQ(QueryRows(db, "SELECT count(*) FROM steps")[0][0], "6");
  EXPECT_EQ(SpoolText(log), "");
}

TEST(LogRecord, TheSpoolLineReadsBackAsTheRecord) {
  TempCurrentDir dir;
  ProductionLog log({true, dir.path() + "/p.db", "b", "o", "L"});
  LogRecord r = Sample(log);
  const std::optional<LogRecord> back = FromJson(ToJson(r));
  ASSERT_TRUE(back);
  EXPECT_EQ(ToJson(*back), ToJson(r));
  r.FailAddress.reset();
  EXPECT_FALSE(FromJson(ToJson(r))->FailAddress);
  nlohmann::json j = ToJson(r);
  j.erase("result");
  EXPECT_FALSE(FromJson(j));
  EXPECT_FALSE(FromJson(nlohmann::json::parse("[1]")));
}

TEST(RecordFields, IdsAreVersion4AndTimesUtcMilliseconds) {
  const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> ids;
  for (int i = 0; i < 1000; ++i) {
    const std::string id = NewUuid();
    EXPECT_TRUE(std::regex_match(id, uuid)) << id;
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), 1000u);
  using namespace std::chrono;
  EXPECT_EQ(UtcText(system_clock::time_point{milliseconds(1798160523456)}),
            "2026-12-25T01:02:03.456Z");
  EXPECT_EQ(UtcText(system_clock::time_point{milliseconds(7)}), "1970-01-01T00:00:00.007Z");
  EXPECT_EQ(UtcText(system_clock::time_point{milliseconds(1798160523456)}, UtcPrecision::Seconds),
            "2026-12-25T01:02:03Z");
}

TEST(LogSettings, TheSettingsFileReadsKeyEqualsValueLines) {
  EXPECT_EQ(ReadSettingsText("# a comment\n\n bench = Line 3 \nlot=\nno equals sign\r\n"
                             "path = /srv/log/p.db\r\n"),
            (std::map<std::string, std::string>{
                {"bench", "Line 3"}, {"lot", ""}, {"path", "/srv/log/p.db"}}));
}

// Environment variables of one test, put back at its end.
class Environment {
 public:
  void Set(const char* name, const std::string& value) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old != nullptr ? std::optional<std::string>(old) : std::nullopt});
    setenv(name, value.c_str(), 1);
  }
  ~Environment() {
    for (auto at = saved_.rbegin(); at != saved_.rend(); ++at) {
      if (at->second) {
        setenv(at->first, at->second->c_str(), 1);
      } else {
        unsetenv(at->first);
      }
    }
  }

 private:
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST(LogSettings, TheCommandLineThenTheSettingsFileThenTheDefaults) {
  TempCurrentDir dir;
  Environment env;
  env.Set("XDG_CONFIG_HOME", dir.path() + "/config");
  env.Set("XDG_DATA_HOME", dir.path() + "/data");
  env.Set("LOGNAME", "ann");
  LogSettings s = ResolveLogSettings({});
  EXPECT_TRUE(s.Enabled);
  EXPECT_EQ(s.Path, dir.path() + "/data/trimlex9/production.db");
  EXPECT_EQ(s.Operator, "ann");
  EXPECT_FALSE(s.Bench.empty());
  EXPECT_EQ(s.Lot, "");

  std::filesystem::create_directories(dir.path() + "/config/trimlex9");
  std::ofstream(dir.path() + "/config/trimlex9/log.conf")
      << "path = /srv/p.db\nbench = B1\noperator = bob\nlot = L7\nenabled = no\n";
  s = ResolveLogSettings({});
  EXPECT_FALSE(s.Enabled);
  EXPECT_EQ(s.Path, "/srv/p.db");
  EXPECT_EQ(s.Bench, "B1");
  EXPECT_EQ(s.Operator, "bob");
  EXPECT_EQ(s.Lot, "L7");
  // A path on the command line turns the log on; its names win over the file's.
  s = ResolveLogSettings(
      {std::string("/x.db"), false, std::string("B2"), std::string("cy"), std::string("")});
  EXPECT_TRUE(s.Enabled);
  EXPECT_EQ(s.Path, "/x.db");
  EXPECT_EQ(s.Bench, "B2");
  EXPECT_EQ(s.Operator, "cy");
  EXPECT_EQ(s.Lot, "");
  EXPECT_FALSE(ResolveLogSettings({std::string("/x.db"), true, {}, {}, {}}).Enabled);
  // A relative base folder is no base folder: the one in the home folder is used.
  env.Set("XDG_DATA_HOME", "relative");
  env.Set("HOME", dir.path());
  EXPECT_EQ(DefaultLogPath(), dir.path() + "/.local/share/trimlex9/production.db");
}

// A server named in place of the file: the records go to the file the settings name, else to
// the default one, and on to the server; the drain time from the command line, then the file.
TEST(LogSettings, AServerInPlaceOfTheFileKeepsAnEmbeddedLogBesideIt) {
  TempCurrentDir dir;
  Environment env;
  env.Set("XDG_CONFIG_HOME", dir.path() + "/config");
  env.Set("XDG_DATA_HOME", dir.path() + "/data");
  const std::string server = "postgresql://floor.example/trimlex";
  const std::string defaultPath = dir.path() + "/data/trimlex9/production.db";
  struct Case {
    const char* Name;
    std::string File;                       // the settings file
    std::optional<std::string> Log, Drain;  // the command line
    std::string Path, Server;
    int DrainS;
    bool DrainValid;
  };
  const Case cases[] = {
      {"no server", "", std::nullopt, std::nullopt, defaultPath, "", kDefaultDrainS, true},
      {"--log names it", "", server, std::string("12"), defaultPath, server, 12, true},
      {"beside the file's path", "path = /srv/p.db\ndrain = 0\n", server, std::nullopt, "/srv/p.db",
       server, 0, true},
      {"the file names it", "path = " + server + "\n", std::nullopt, std::nullopt, defaultPath,
       server, kDefaultDrainS, true},
      {"a connection string names it", "", std::string("host=/run/floor dbname=trimlex"),
       std::nullopt, defaultPath, "host=/run/floor dbname=trimlex", kDefaultDrainS, true},
      {"a drain that is no number", "", server, std::string("5s"), defaultPath, server,
       kDefaultDrainS, false},
      {"a drain too long", "drain = 601\n", server, std::nullopt, defaultPath, server,
       kDefaultDrainS, false},
  };
  std::filesystem::create_directories(dir.path() + "/config/trimlex9");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::ofstream(dir.path() + "/config/trimlex9/log.conf") << c.File;
    HostLogOptions given;
    given.Path = c.Log;
    given.Drain = c.Drain;
    const LogSettings s = ResolveLogSettings(given);
    EXPECT_EQ(s.Path, c.Path);
    EXPECT_EQ(s.Server, c.Server);
    EXPECT_EQ(s.DrainS, c.DrainS);
    EXPECT_EQ(s.DrainValid, c.DrainValid);
    EXPECT_EQ(ServerSettingsProblem(s).empty(), c.DrainValid);
  }
}

}  // namespace
}  // namespace trimlex::prodlog
