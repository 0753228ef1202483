// The queue of a server in the bench's local log: records oldest first with their steps,
// confirmed records never again, records written after a confirmation found, each server with
// its own confirmations, and a log that is not made yet or is newer than the program. The sender
// in front of it: a server that takes a connection and never answers leaves the records counted
// as waiting, with the reason, whatever the drain time.

#include "log/floor_queue.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "log/floor_sender.h"
#include "log/production_log.h"

#include "log/schema.h"
#include "log/sqlite_schema.h"
#include "tests/support/test_program.h"

namespace trimlex::prodlog {
namespace {

constexpr const char* kServer = "postgresql://floor.example/trimlex";

class FloorQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.path() + "/production.db";
    ASSERT_EQ(sqlite3_open(path_.c_str(), &db_), SQLITE_OK);
    Exec("PRAGMA journal_mode = WAL");
    std::string problem;
    ASSERT_TRUE(MigrateSqlite(db_, path_, problem)) << problem;
  }
  void TearDown() override { sqlite3_close(db_); }

  void Exec(const std::string& sql) {
    ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db_);
  }
  // A record of `steps` steps; fail_address left NULL.
  void Write(const std::string& id, int steps) {
    Exec(
        "INSERT INTO operations (id, started_utc, duration_ms, bench, operator, lot, port, "
        "device_path, firmware, device, package, operation, file, checksum, sha256, result, "
        "fail_address, reason, version) VALUES ('" +
        id +
        "', '2026-12-25T01:02:03.456Z', 1500, 'B1', 'ann', '', 'COM1', '/dev/ttyS0', 'V4.7', "
        "'QM9X490', '40PIN', 'auto', 'A.HEX', '3A5C', 'ab', 'pass', NULL, '', '4.7')");
    for (int s = 1; s <= steps; ++s)
      Exec("INSERT INTO steps (operation_id, seq, step, result) VALUES ('" + id + "', " +
           std::to_string(s) + ", 'program', 'pass')");
  }
  std::unique_ptr<FloorQueue> Open(const std::string& server = kServer) {
    std::string problem;
    auto queue = FloorQueue::Open(path_, server, problem);
    EXPECT_TRUE(queue) << problem;
    return queue;
  }
  static std::vector<std::string> Ids(const FloorBatch& b) {
    std::vector<std::string> ids;
    for (const FloorRow& r : b.Operations)
      ids.push_back(r[0].value_or("?"));
    return ids;
  }

  test::TempCurrentDir dir_;
  std::string path_;
  sqlite3* db_ = nullptr;
  std::string problem_;
};

TEST_F(FloorQueueTest, RecordsGoOldestFirstAndOnceConfirmedNeverAgain) {
  for (const char* id : {"c", "a", "b"})
    Write(id, 2);
  auto queue = Open();
  FloorBatch batch;
  ASSERT_TRUE(queue->Next(2, batch, problem_)) << problem_;
  EXPECT_EQ(Ids(batch), (std::vector<std::string>{"c", "a"}));
  ASSERT_EQ(batch.Steps.size(), 4u);
  EXPECT_EQ(batch.Steps[0], (FloorRow{"c", "1", "program", "pass"}));
  EXPECT_EQ(batch.Operations[0][2], "1500");
  EXPECT_EQ(batch.Operations[0][16], std::nullopt);  // no fail address: NULL, not ""
  EXPECT_EQ(queue->Waiting(problem_), 3);

  // Not confirmed (the server did not commit): the same records come again.
  ASSERT_TRUE(queue->Next(2, batch, problem_));
  EXPECT_EQ(Ids(batch), (std::vector<std::string>{"c", "a"}));
  ASSERT_TRUE(queue->Confirm(batch, problem_)) << problem_;
  EXPECT_EQ(queue->Waiting(problem_), 1);
  Write("d", 0);
  ASSERT_TRUE(queue->Next(10, batch, problem_));
  EXPECT_EQ(Ids(batch), (std::vector<std::string>{"b", "d"}));
  ASSERT_TRUE(queue->Confirm(batch, problem_));
  ASSERT_TRUE(queue->Next(10, batch, problem_));
  EXPECT_TRUE(batch.Operations.empty());
  EXPECT_EQ(queue->Waiting(problem_), 0);

  // A later program finds nothing left; another server has all of them to come.
  Write("e", 1);
  EXPECT_EQ(Ids([&] {
              FloorBatch b;
              Open()->Next(10, b, problem_);
              return b;
            }()),
            (std::vector<std::string>{"e"}));
  EXPECT_EQ(Open("postgresql://other.example/trimlex")->Waiting(problem_), 5);
}

TEST_F(FloorQueueTest, ALogOfTheVersionBeforeGetsTheConfirmationsTable) {
  // Version 3, from before the confirmations (and the floor's serial blocks, the causes, the
  // lots' places, the slots, the signers and the status rows after them).
  Exec(
      "DROP TABLE bench_status; ALTER TABLE operations DROP COLUMN slot; "
      "ALTER TABLE operations DROP COLUMN signer; "
      "DROP TABLE lots; DROP TABLE serial_blocks; ALTER TABLE serial_schemes DROP COLUMN server; "
      "DROP TABLE floor_sent; ALTER TABLE operations DROP COLUMN cause; "
      "UPDATE schema_version SET version = 3");
  Write("a", 1);
  auto queue = Open();
  EXPECT_EQ(queue->Waiting(problem_), 1);
  sqlite3_stmt* s = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db_, "SELECT version FROM schema_version", -1, &s, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(s, 0), kSchemaVersion);
  sqlite3_finalize(s);
}

TEST_F(FloorQueueTest, OpeningTheQueueKeepsTheLocksOfTheProgramsOtherConnections) {
  // The writer's connection holds the lock that tells other programs the log is in use. Were it
  // dropped, another program that opens and closes the log would take it for unused, fold the
  // write-ahead journal in and delete it, and the writer's later records would go into a file
  // that is gone: no other program would see them.
  Write("a", 0);
  const auto queue = Open();
  // The records another program finds, from one that opens the log, counts and closes it (a
  // program of its own: a forked copy of this one would share its idea of the locks it holds).
  if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "needs /usr/bin/python3";
  const auto seen = [this] {
    const std::string count =
        "import sqlite3, sys; c = sqlite3.connect(sys.argv[1]); "
        "n = c.execute('SELECT count(*) FROM operations').fetchone()[0]; c.close(); sys.exit(n)";
    const pid_t pid = fork();
    if (pid == 0) {
      execl("/usr/bin/python3", "python3", "-c", count.c_str(), path_.c_str(), nullptr);
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(seen(), 1);
  Write("b", 0);
  EXPECT_EQ(seen(), 2);
  Write("c", 0);
  EXPECT_EQ(seen(), 3);
}

TEST_F(FloorQueueTest, ALogNotMadeYetIsNoFaultAndANewerOneIsRefused) {
  std::string problem = "?";
  EXPECT_FALSE(FloorQueue::Open(dir_.path() + "/none.db", kServer, problem));
  EXPECT_EQ(problem, "");
  // Made but not set up yet by its writer: no journal mode, or no tables.
  for (const char* setUp : {"PRAGMA user_version = 1", "PRAGMA journal_mode = WAL"}) {
    const std::string path = dir_.path() + "/new-" + std::to_string(setUp[7] == 'j') + ".db";
    sqlite3* made = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &made), SQLITE_OK);
    sqlite3_exec(made, setUp, nullptr, nullptr, nullptr);
    problem = "?";
    EXPECT_FALSE(FloorQueue::Open(path, kServer, problem)) << setUp;
    EXPECT_EQ(problem, "");
    sqlite3_close(made);
  }

  Exec("UPDATE schema_version SET version = " + std::to_string(kSchemaVersion + 1));
  EXPECT_FALSE(FloorQueue::Open(path_, kServer, problem));
  EXPECT_NE(problem.find("newer than this program's"), std::string::npos) << problem;
}

// A TCP port on the loopback whose connections the kernel completes and nobody ever answers:
// the server that has hung. Closing it resets the connections waiting on it.
class SilentServer {
 public:
  SilentServer() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&at), size) == 0 && listen(fd_, 8) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr*>(&at), &size) == 0)
      port_ = ntohs(at.sin_port);
  }
  ~SilentServer() { Close(); }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  std::string Uri() const {
    return "postgresql://127.0.0.1:" + std::to_string(port_) + "/x?user=u";
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST_F(FloorQueueTest, AServerThatNeverAnswersLeavesTheRecordsWaitingWithTheReason) {
  Write("a", 1);
  for (const int drainMs : {0, 300}) {
    SilentServer server;
    FloorSender sender(path_, server.Uri(), nullptr);
    sender.Wake();
    const FloorStatus s = sender.Drain(std::chrono::milliseconds(drainMs));
    EXPECT_EQ(s.Waiting, 1) << drainMs;
    EXPECT_EQ(s.Sent, 0) << drainMs;
    EXPECT_NE(s.Problem.find("drain time"), std::string::npos) << drainMs << ": " << s.Problem;
    server.Close();  // the connection under way fails at once, and the sender ends
  }
}

// The lines that say records wait agree with their number.
TEST(FloorNotices, TheLinesThatCountWaitingRecordsAgreeWithTheirNumber) {
  LogSettings settings;
  settings.Path = "/srv/p.db";
  settings.Server = kServer;
  const ProductionLog log(settings);
  struct Case {
    int64_t Waiting;
    const char* Lost;
    const char* Behind;
  };
  const Case cases[] = {
      {1,
       "the log server does not take records (refused); 1 record waits in the local log and goes "
       "to the server when it answers",
       "1 record is not on the log server postgresql://floor.example/trimlex yet (refused): kept "
       "in /srv/p.db, it goes with the next run or log sync"},
      {2,
       "the log server does not take records (refused); 2 records wait in the local log and go "
       "to the server when it answers",
       "2 records are not on the log server postgresql://floor.example/trimlex yet (refused): "
       "kept in /srv/p.db, they go with the next run or log sync"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LostNotice("refused", c.Waiting), c.Lost);
    EXPECT_EQ(log.BehindMessage({c.Waiting, 0, true, "refused"}), c.Behind);
  }
}

}  // namespace
}  // namespace trimlex::prodlog
