// The serial numbers' counters in the production log: numbers handed out in order and settled,
// a failed chip's number burnt or given to the next, the numbers of a process that is gone
// burnt, the end of a scheme's numbers, and programs sharing the file never given one number
// twice.

#include "log/serial_log.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <thread>
#include <tuple>

#include "batch/serial_chips.h"
#include "log/schema.h"

namespace trimlex::batch {
namespace {

using prodlog::HolderAlive;
using prodlog::SerialTally;
using prodlog::ThisHolder;

// Gives each test a production log in a temporary folder of its own, removed with the fixture.
// Logs are opened through Open, while Sql reaches the same file over a second connection, to plant
// rows the class would not write itself. Open has to come before Sql, since it is what makes the
// folder and the tables.
class SerialLogTest : public ::testing::Test {
 protected:
  SerialLogTest() {
    // mkdtemp writes the unique name over the X's in place, so this has to be a writable array and
    // not a pointer to a literal.
    char folder[] = "/tmp/trimlex-serial-XXXXXX";
    folder_ = mkdtemp(folder);
    // Nothing here makes the "sub" folder, so opening the log has to create it.
    path_ = folder_ + "/sub/production.db";
  }
  ~SerialLogTest() override { std::filesystem::remove_all(folder_); }

  std::unique_ptr<SerialLog> Open() {
    std::string problem;
    std::unique_ptr<SerialLog> log = SerialLog::Open(path_, problem);
    // A function that returns a value cannot use ASSERT_TRUE, so after a failure the caller gets a
    // null log.
    EXPECT_TRUE(log) << problem;
    return log;
  }

  // Runs `sql` on the file beside the log under test, as another program would.
  void Sql(const std::string& sql) {
    sqlite3* db = nullptr;
    // A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
  }

  // The counter `name` of the scheme `text`, fed by `server`.
  static SerialCounter Counter(const char* name, const char* text, const std::string& server) {
    // The parse result is dereferenced unchecked, so `text` has to be a valid scheme.
    return CounterOf(name, text, *ParseSerialScheme(text).Scheme, server);
  }

  // Takes the next number of the log's own counter "lot", the empty server meaning that no floor
  // server feeds it. A refusal fails the test but still returns whatever number the reservation
  // carries.
  uint64_t Take(SerialLog& log, const char* scheme, bool reuse = false) {
    const Reservation r = log.Next(Counter("lot", scheme, ""), reuse, true);
    EXPECT_EQ(r.Result, Reservation::Taken) << r.Problem;
    return r.Number;
  }

  // Expects the log to hold exactly one counter, so it does not suit a test that starts a second
  // name. On failure it returns an empty tally, and the caller's checks then run on defaults.
  SerialTally Tally(SerialLog& log) {
    std::string problem;
    const auto all = log.Tallies(problem);
    EXPECT_TRUE(all && all->size() == 1) << problem;
    return all && !all->empty() ? all->front() : SerialTally{};
  }

  std::string folder_, path_;
};

TEST_F(SerialLogTest, HandsOutNumbersInStepsAndSettlesEach) {
  const std::unique_ptr<SerialLog> log = Open();
  // Starts at 100 in steps of 5 with 120 as the last, so five numbers exist: 100, 105, 110, 115
  // and 120.
  const char* scheme = "0x10:2:be:100:5:120";
  const Reservation peek = log->Next(Counter("lot", scheme, ""), false, false);
  EXPECT_EQ((std::pair{peek.Result, peek.Number}), (std::pair{Reservation::Taken, uint64_t{100}}));
  std::string problem;
  EXPECT_EQ(Take(*log, scheme), 100u);  // looking did not take it
  EXPECT_TRUE(log->Settle("lot", 100, SerialState::Used, "op-1", problem)) << problem;
  EXPECT_EQ(Take(*log, scheme), 105u);
  EXPECT_TRUE(log->Settle("lot", 105, SerialState::Burnt, "", problem)) << problem;
  EXPECT_EQ(Take(*log, scheme), 110u);
  EXPECT_EQ(Take(*log, scheme), 115u);
  EXPECT_EQ(Take(*log, scheme), 120u);
  // The next would be 125, past the last number 120.
  EXPECT_EQ(log->Next(Counter("lot", scheme, ""), false, true).Result, Reservation::RanOut);
  const SerialTally t = Tally(*log);
  EXPECT_EQ(t.Name, "lot");
  EXPECT_EQ(t.Scheme, scheme);
  EXPECT_EQ(t.Next, 125u);
  // 100 was used and 105 burnt; 110, 115 and 120 were taken but never settled, so they stay
  // reserved.
  EXPECT_EQ((std::vector<int64_t>{t.Used, t.Burnt, t.Reserved, t.Free}),
            (std::vector<int64_t>{1, 1, 3, 0}));
}

TEST_F(SerialLogTest, AFailedChipsNumberGoesToTheNextChipOnlyWithReuse) {
  const std::unique_ptr<SerialLog> log = Open();
  const char* scheme = "0x10:2:be:1";
  std::string problem;
  EXPECT_EQ(Take(*log, scheme, true), 1u);
  EXPECT_TRUE(log->Settle("lot", 1, SerialState::Free, "", problem)) << problem;
  EXPECT_EQ(Take(*log, scheme, false), 2u);  // without reuse the counter goes on
  // The freed 1 is handed out before the counter moves on to 3.
  EXPECT_EQ(Take(*log, scheme, true), 1u);
  EXPECT_TRUE(log->Settle("lot", 1, SerialState::Used, "", problem)) << problem;
  EXPECT_EQ(Take(*log, scheme, true), 3u);
  // A number is settled once: a used number is not made free again.
  EXPECT_TRUE(log->Settle("lot", 1, SerialState::Free, "", problem));
  EXPECT_EQ(Tally(*log).Used, 1);
  EXPECT_EQ(Tally(*log).Free, 0);
}

TEST_F(SerialLogTest, TheNumbersOfAProcessThatIsGoneAreBurntWhenNextSeen) {
  { Open(); }
  const std::string alive = ThisHolder();
  const std::string host = alive.substr(0, alive.find(' '));
  // Plants three reservations by other holders: one on this host under another boot, one on this
  // host and boot with a process number Linux does not give out, and one on another host. The 36
  // characters after the host name are copied from this process's own holder text, so the second
  // row differs from it only in what follows.
  Sql("INSERT INTO serial_schemes (name, scheme, next_number) VALUES ('lot', '0x10:2:be:1', 4);"
      "INSERT INTO serial_numbers (name, number, state, holder, reserved_utc) VALUES "
      "('lot', 1, 'reserved', '" +
      host +
      " other-boot 1 1', ''),"
      "('lot', 2, 'reserved', '" +
      host + " " + alive.substr(host.size() + 1, 36) +
      " 999999999 1', ''),"
      "('lot', 3, 'reserved', 'another-host boot 1 1', '')");
  const std::unique_ptr<SerialLog> log = Open();
  const SerialTally t = Tally(*log);
  EXPECT_EQ(t.Burnt, 2);
  EXPECT_EQ(t.Reserved, 1);  // another host's process cannot be judged from here
  // Burnt numbers are not given out again even with reuse, so the counter goes on from the stored
  // 4.
  EXPECT_EQ(Take(*log, "0x10:2:be:1", true), 4u);
  EXPECT_TRUE(HolderAlive(alive));
}

// Both logs belong to this running process, so opening or reading through the second must not burn
// what the first has reserved.
TEST_F(SerialLogTest, ALiveProgramsReservationIsLeftAlone) {
  const std::unique_ptr<SerialLog> a = Open(), b = Open();
  EXPECT_EQ(Take(*a, "0x10:2:be:1"), 1u);
  EXPECT_EQ(Take(*b, "0x10:2:be:1"), 2u);
  EXPECT_EQ(Tally(*b).Reserved, 2);
}

TEST_F(SerialLogTest, NumbersEndAtTheLastThatFits) {
  const std::unique_ptr<SerialLog> log = Open();
  const char* small = "0x10:1:dec:8";
  EXPECT_EQ(Take(*log, small), 8u);
  EXPECT_EQ(Take(*log, small), 9u);
  const Reservation r = log->Next(Counter("lot", small, ""), false, true);
  // One decimal digit holds 8 and 9. The refusal carries the number that did not fit, 10, and
  // differs from running out.
  EXPECT_EQ((std::pair{r.Result, r.Number}), (std::pair{Reservation::TooLarge, uint64_t{10}}));
  const char* huge = "0x10:8:be:0x7FFFFFFFFFFFFFFE";
  EXPECT_EQ(log->Next(Counter("big", huge, ""), false, true).Number, 0x7FFFFFFFFFFFFFFEu);
  EXPECT_EQ(log->Next(Counter("big", huge, ""), false, true).Number, 0x7FFFFFFFFFFFFFFFu);
  // The number before was the largest signed 64-bit value, so stepping on has to end the counter,
  // not wrap around.
  EXPECT_EQ(log->Next(Counter("big", huge, ""), false, true).Result, Reservation::RanOut);
}

// A counter the floor's server feeds: its numbers come from the blocks this log keeps, as the
// bench keeps each block the server hands it.
class FloorBlocksTest : public SerialLogTest {
 protected:
  static constexpr const char* kServer = "postgresql://floor.example/trimlex";
  static constexpr const char* kScheme = "0x10:2:be:1000:2";

  // Plants the scheme's row and one block of numbers from `first` to `last` in steps of 2,
  // matching kScheme. The scheme's row is inserted once and left alone by later blocks. The
  // block's insert names no columns, so it follows the table's column order and must change with
  // it.
  void KeepBlock(int64_t first, int64_t last) {
    Sql(std::string("INSERT INTO serial_schemes (name, scheme, next_number, server) VALUES "
                    "('lot', '") +
        kScheme + "', -1, '" + kServer +
        "') ON CONFLICT DO NOTHING;"
        "INSERT INTO serial_blocks VALUES ('" +
        kServer + "', 'lot', " + std::to_string(first) + ", " + std::to_string(last) + ", 2, " +
        std::to_string(first) + ", 'bench 1', 'holder', '')");
  }

  // Unlike Take, hands back the whole reservation without expecting success, so tests can check
  // refusals and the count left.
  Reservation Next(SerialLog& log, bool take, const char* scheme = kScheme,
                   const std::string& server = kServer, bool reuse = false) {
    return log.Next(Counter("lot", scheme, server), reuse, take);
  }
};

TEST_F(FloorBlocksTest, NumbersComeFromTheBlocksInOrderUntilTheyAreUsedUp) {
  const std::unique_ptr<SerialLog> log = Open();
  EXPECT_EQ(Next(*log, true).Result, Reservation::NoBlock);  // nothing handed to this bench yet
  // The higher block is kept first, to show that numbers go out by value and not by the order in
  // which blocks arrived.
  KeepBlock(2000, 2000);
  KeepBlock(1000, 1006);
  const Reservation peek = Next(*log, false);
  // 1000 to 1006 in steps of 2 is four numbers, and 2000 makes five. A look leaves its own number
  // in the count; the first take below brings it to 4.
  EXPECT_EQ((std::tuple{peek.Result, peek.Number, peek.Left}),
            (std::tuple{Reservation::Taken, uint64_t{1000}, int64_t{5}}));
  std::vector<std::pair<uint64_t, int64_t>> taken;
  for (int i = 0; i < 5; ++i) {
    const Reservation r = Next(*log, true);
    taken.emplace_back(r.Number, r.Left);
    if (i == 0) {
      const SerialTally t = Tally(*log);
      EXPECT_EQ((std::tuple{t.Next, t.Ahead, t.Server, t.Reserved}),
                (std::tuple{std::optional<uint64_t>{1002}, int64_t{4}, std::string(kServer),
                            int64_t{1}}));
    }
  }
  EXPECT_EQ(taken, (std::vector<std::pair<uint64_t, int64_t>>{
                       {1000, 4}, {1002, 3}, {1004, 2}, {1006, 1}, {2000, 0}}));
  std::string problem;
  ASSERT_TRUE(log->Settle("lot", 1002, SerialState::Free, "", problem)) << problem;
  // A freed number can be reused even when the blocks are used up; without one the answer is
  // NoBlock again.
  EXPECT_EQ(Next(*log, true, kScheme, kServer, /*reuse=*/true).Number, 1002u);
  EXPECT_EQ(Next(*log, true).Result, Reservation::NoBlock);
  const SerialTally t = Tally(*log);
  EXPECT_EQ((std::tuple{t.Next, t.Ahead}), (std::tuple{std::optional<uint64_t>{}, int64_t{0}}));
  // A block kept before the scheme's last number came down holds numbers past it.
  KeepBlock(3000, 3002);
  // The block does hold 3000, but the scheme now ends at 2999, so the answer is RanOut and not
  // NoBlock.
  EXPECT_EQ(Next(*log, true, "0x10:2:be:1000:2:2999").Result, Reservation::RanOut);
}

TEST_F(FloorBlocksTest, OneNameIsOneCounterOfOnePlace) {
  const std::unique_ptr<SerialLog> log = Open();
  KeepBlock(1000, 1000);
  const std::string other = "postgresql://other.example/trimlex";
  // Neither the log itself nor a different server may continue a counter that kServer feeds; the
  // refusal names the owner in Problem.
  for (const std::string& place : {std::string(""), other}) {
    const Reservation r = Next(*log, true, kScheme, place);
    EXPECT_EQ((std::pair{r.Result, r.Problem}),
              (std::pair{Reservation::Elsewhere, std::string(kServer)}));
  }
  EXPECT_EQ(Next(*log, true).Number, 1000u);  // the refusals took nothing
  // The log's own counter of that name is no server's either.
  ASSERT_EQ(log->Next(Counter("own", kScheme, ""), false, true).Number, 1000u);
  const Reservation own = log->Next(Counter("own", kScheme, kServer), false, true);
  // Problem is empty because the owner here is the log's own counter, which has no server.
  EXPECT_EQ((std::pair{own.Result, own.Problem}),
            (std::pair{Reservation::Elsewhere, std::string()}));
}

TEST_F(SerialLogTest, ALogOfANewerSchemaIsRefused) {
  { Open(); }
  // The log above is closed again before its stored version is raised by one.
  Sql("UPDATE schema_version SET version = " + std::to_string(prodlog::kSchemaVersion + 1));
  std::string problem;
  EXPECT_FALSE(SerialLog::Open(path_, problem));
  EXPECT_NE(problem.find("newer than this program's"), std::string::npos) << problem;
}

TEST_F(SerialLogTest, ProgramsSharingTheFileNeverGetOneNumberTwice) {
  constexpr int kPrograms = 4, kEach = 40;
  // Sized up front so that each thread appends to a vector of its own and needs no lock.
  std::vector<std::vector<uint64_t>> taken(kPrograms);
  std::vector<std::thread> programs;
  for (int p = 0; p < kPrograms; ++p)
    programs.emplace_back([this, p, &taken] {
      std::string problem;
      // Each thread opens its own log, so the threads meet at the file as separate programs would,
      // not at a shared object.
      const std::unique_ptr<SerialLog> log = SerialLog::Open(path_, problem);
      for (int i = 0; log && i < kEach; ++i) {
        const Reservation r = log->Next(Counter("lot", "0:4:le:1", ""), false, true);
        // A refused or failed reservation is left out here and shows up below as a count under 40.
        if (r.Result == Reservation::Taken) taken[static_cast<size_t>(p)].push_back(r.Number);
      }
    });
  for (std::thread& t : programs)
    t.join();
  std::set<uint64_t> all;
  for (const auto& numbers : taken) {
    EXPECT_EQ(numbers.size(), static_cast<size_t>(kEach));
    all.insert(numbers.begin(), numbers.end());
  }
  // 4 programs times 40 numbers gives 160; a number handed out twice would make the set smaller.
  EXPECT_EQ(all.size(), static_cast<size_t>(kPrograms * kEach));
  EXPECT_EQ(*all.rbegin(), static_cast<uint64_t>(kPrograms * kEach));  // no gap
}

}  // namespace
}  // namespace trimlex::batch
