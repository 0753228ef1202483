// The places of a production lot. In the bench's log: runs racing for the last places never take
// more than the lot holds, a place a chip did not keep goes back, the places of a run that is
// gone are freed when next seen, and the log's chips from before places were kept count once.
// A bench holds places ahead of its chips and works on with them while its server is away. On a
// floor's server (given by TRIMLEX_TEST_PG_URI, as tests/e2e/test_lot_budget.py runs these
// against a server of its own; skipped without it): the holders of every bench never hold more
// than the lot, and the places of a bench's run that is gone go back to the server at the
// bench's next contact.

#include "batch/lot_places.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <set>

#include "batch/lot_tally.h"
#include "batch/progress.h"
#include "log/floor_server.h"
#include "log/serial_log.h"
#include "tests/log/log_db.h"

namespace trimlex::batch {
namespace {

using Rows = std::vector<std::vector<std::string>>;

class LotPlacesTest : public ::testing::Test {
 protected:
  LotPlacesTest() {
    char folder[] = "/tmp/trimlex-lot-places-XXXXXX";
    folder_ = mkdtemp(folder);
    settings_.Path = folder_ + "/sub/production.db";
    settings_.Bench = "bench 1";
  }
  ~LotPlacesTest() override { std::filesystem::remove_all(folder_); }

  std::unique_ptr<LotPlaces> Open(int64_t earlier = 0) {
    std::string problem;
    std::unique_ptr<LotPlaces> places = LotPlaces::Open(lot_, settings_, earlier, problem);
    EXPECT_TRUE(places) << problem;
    return places;
  }

  Rows Holders(const std::string& columns = "holder, places, done, at_work") {
    return test::QueryRows(settings_.Path, "SELECT " + columns +
                                               " FROM lots ORDER BY holder <> 'earlier runs', "
                                               "holder");
  }

  // Runs `run` in `runs` processes of their own at once; the sum of their exit statuses.
  static int InProcesses(int runs, const std::function<int()>& run) {
    std::vector<pid_t> children;
    for (int i = 0; i < runs; ++i) {
      const pid_t child = fork();
      if (child == 0) _exit(run());
      children.push_back(child);
    }
    int sum = 0;
    for (const pid_t child : children) {
      int status = 0;
      waitpid(child, &status, 0);
      sum += WIFEXITED(status) ? WEXITSTATUS(status) : 100;
    }
    return sum;
  }

  std::string folder_;
  prodlog::LogSettings settings_;
  LotRun lot_{"A", "L1", "job-sha", 4, "", "", 0, 0};
};

TEST_F(LotPlacesTest, RunsRacingForTheLastPlacesMakeTheLotBetweenThem) {
  lot_.Count = 9;
  { Open(); }  // the log made before the runs start, as the first run of a bench makes it
  const int made = InProcesses(3, [this] {
    int chips = 0;
    const std::unique_ptr<LotPlaces> places = Open();
    while (places->Take(1).Result == LotPlace::Taken) {
      places->Settle(1);
      ++chips;
    }
    return chips;
  });
  EXPECT_EQ(made, 9);
  EXPECT_EQ(Holders("sum(places), sum(done), sum(at_work), count(*)"),
            (Rows{{"9", "9", "0", "4"}}));  // three runs and the log's earlier chips (none)
}

TEST_F(LotPlacesTest, APlaceAChipDidNotKeepGoesBackToTheLot) {
  const std::unique_ptr<LotPlaces> places = Open();
  struct Case {
    int64_t take, kept;
    LotPlace::Kind taken;
    int64_t left, done;  // after the chip
  };
  const Case cases[] = {
      {1, 0, LotPlace::Taken, 4, 0},  // an empty socket, a link fault, an interruption
      {1, 1, LotPlace::Taken, 3, 1},  // a chip that counts keeps its place
      {2, 1, LotPlace::Taken, 2, 2},  // one of two sockets counted
      {3, 0, LotPlace::Full, 2, 2},   // more than the lot has left: nothing taken
      {2, 2, LotPlace::Taken, 0, 4}, {1, 0, LotPlace::Full, 0, 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(places->Take(c.take).Result, c.taken) << c.take;
    const LotPlace after = places->Settle(c.kept);
    EXPECT_EQ((std::tuple{after.Result, after.Left, after.Done}),
              (std::tuple{LotPlace::Taken, c.left, c.done}))
        << c.take << " " << c.kept;
  }
}

TEST_F(LotPlacesTest, ThePlacesOfARunThatIsGoneAreFreedWhenNextSeen) {
  { Open(); }
  const std::string alive = prodlog::ThisHolder();
  const std::string host = alive.substr(0, alive.find(' '));
  const std::string boot = alive.substr(host.size() + 1, 36);
  const std::string row = "INSERT INTO lots VALUES ('job-sha', 'A', 'L1', 4, '', 'bench 1', '";
  test::Execute(settings_.Path, row + host + " other-boot 1 1', 2, 1, 1, 1, ''); " + row + host +
                                    " " + boot + " 999999999 1', 1, 0, 1, 1, ''); " + row +
                                    "another-host boot 1 1', 1, 0, 1, 1, '');");
  const std::unique_ptr<LotPlaces> places = Open();
  // The gone runs keep their chip that counted; the other host's run cannot be judged here.
  EXPECT_EQ(places->Take(1).Left, 1);
  const Rows rows = Holders();
  EXPECT_EQ(std::set(rows.begin(), rows.end()),
            (std::set<std::vector<std::string>>{{"earlier runs", "0", "0", "0"},
                                                {"another-host boot 1 1", "1", "0", "1"},
                                                {host + " " + boot + " 999999999 1", "0", "0", "0"},
                                                {host + " other-boot 1 1", "1", "1", "0"},
                                                {alive, "1", "0", "1"}}));
  // A run killed with its chips in hand: the next run takes their places again.
  lot_.JobSha256 = "killed";
  InProcesses(1, [this]() -> int {
    const std::unique_ptr<LotPlaces> killed = Open();
    killed->Take(4);
    _exit(0);  // no destructor: the places stay at work
  });
  EXPECT_EQ(Open()->Take(4).Result, LotPlace::Taken);
}

TEST_F(LotPlacesTest, ABenchWorksOnWithThePlacesItHoldsAheadWhileItsServerIsAway) {
  settings_.Server = "postgresql:///trimlex?host=" + folder_ + "/no-server";
  { Open(); }
  test::Execute(settings_.Path, "INSERT INTO lots VALUES ('job-sha', 'A', 'L1', 4, '" +
                                    settings_.Server + "', 'bench 1', '" + prodlog::ThisHolder() +
                                    "', 3, 0, 0, 1, '')");
  const std::unique_ptr<LotPlaces> places = Open();
  struct Step {
    int64_t keptBefore;  // by the chip before
    LotPlace::Kind result;
    int64_t ahead;
    bool asked;  // the server, and it did not answer
  };
  const Step steps[] = {
      {0, LotPlace::Taken, 2, false},  // enough held ahead: the server is not asked
      {1, LotPlace::Taken, 1, true},
      {0, LotPlace::Taken, 1, true},  // the chip before did not count: its place serves again
      {1, LotPlace::Taken, 0, true},
      {1, LotPlace::Away, 0, true},
  };
  for (const Step& step : steps) {
    places->Settle(step.keptBefore);
    const LotPlace p = places->Take(1);
    EXPECT_EQ((std::tuple{p.Result, p.Ahead, p.Problem.find("no-server") != std::string::npos}),
              (std::tuple{step.result, step.ahead, step.asked}))
        << p.Problem;
  }
}

TEST_F(LotPlacesTest, TheLogsChipsFromBeforePlacesWereKeptCountOnce) {
  Progress quiet(stderr, true, false);
  // The log's records counted 2 passed and 1 failed chip of the lot before this program.
  LotTally tally{4, 2, 1};
  const std::unique_ptr<LotPlaces> first = Open(/*earlier=*/3);
  EXPECT_EQ(first->ChipIn(tally, quiet).Reason, "");
  EXPECT_EQ(tally.Left(), 1);
  ++tally.Passed;
  first->ChipOver(/*counted=*/true, tally, quiet);
  EXPECT_EQ(tally.Left(), 0);
  // Another run of the lot started with the same records: the earlier chips are not counted
  // again, and the lot is complete.
  LotTally again{4, 2, 1};
  const LotPlaces::Refusal r = Open(/*earlier=*/3)->ChipIn(again, quiet);
  EXPECT_EQ((std::tuple{r.Exit, r.Reason, r.NoneLeft}),
            (std::tuple{Exit::Pass, std::string("Lot L1 is complete: passed 2, failed 1, left 0"),
                        true}));
  EXPECT_EQ(Holders("holder, places, done")[0],
            (std::vector<std::string>{"earlier runs", "3", "3"}));
}

// The floor's server of the tests, when they are given one.
class LotPlacesOnServer : public LotPlacesTest {
 protected:
  void SetUp() override {
    const char* uri = std::getenv("TRIMLEX_TEST_PG_URI");
    if (uri == nullptr) GTEST_SKIP() << "needs a server: TRIMLEX_TEST_PG_URI";
    settings_.Server = uri;
    // A lot of its own on the server for every test and every run of the tests.
    lot_.JobSha256 = std::to_string(std::random_device()());
  }

  std::unique_ptr<prodlog::FloorServer> Connect() {
    std::string problem;
    std::unique_ptr<prodlog::FloorServer> server =
        prodlog::FloorServer::Connect(settings_.Server, problem);
    EXPECT_TRUE(server) << problem;
    return server;
  }
};

TEST_F(LotPlacesOnServer, NoHolderIsGivenMoreThanTheLotHasLeft) {
  const std::unique_ptr<prodlog::FloorServer> server = Connect();
  ASSERT_TRUE(server);
  struct Case {
    const char* bench;
    const char* holder;
    int64_t want, done, atWork, earlier;
    int64_t given, taken, counted;  // the answer
  };
  const Case cases[] = {
      {"bench 1", "run a", 3, 0, 1, -1, 3, 3, 0},
      {"bench 2", "run b", 3, 0, 1, -1, 1, 4, 0},  // one left
      {"bench 2", "run c", 1, 0, 0, -1, 0, 4, 0},  // none
      {"bench 1", "run a", 1, 1, 0, -1, 1, 2, 1},  // run a hands back two places
      {"bench 3", "run d", 5, 0, 0, 1, 1, 4, 2},   // bench 3's one earlier chip comes first
      {"bench 3", "run d", 5, 0, 0, 1, 1, 4, 2},   // and is counted once
      {"bench 2", "run b", 0, 0, 1, -1, 1, 4, 2},  // never fewer than the chips at work
  };
  for (const Case& c : cases) {
    const prodlog::LotPlacesAnswer a = server->HoldLotPlaces(
        {lot_.JobSha256, "A", "L1", 4, c.bench, c.holder, c.want, c.done, c.atWork, c.earlier});
    EXPECT_EQ((std::tuple{a.Given, a.Places, a.Taken, a.Done}),
              (std::tuple{true, c.given, c.taken, c.counted}))
        << c.holder << " " << a.Problem;
  }
}

TEST_F(LotPlacesOnServer, AGoneRunsPlacesGoBackToTheServerAtTheBenchsNextContact) {
  lot_.Count = 5;
  InProcesses(1, [this]() -> int {
    const std::unique_ptr<LotPlaces> places = Open();
    places->Take(1);
    places->Settle(1);
    places->Take(1);  // its second chip in hand, two places ahead, then a kill
    _exit(0);
  });
  const std::unique_ptr<prodlog::FloorServer> server = Connect();
  ASSERT_TRUE(server);
  const auto held = [&] {
    const prodlog::LotPlacesAnswer a = server->HoldLotPlaces(
        {lot_.JobSha256, "A", "L1", lot_.Count, "other", "looker", 0, 0, 0, -1});
    return std::pair{a.Taken, a.Done};
  };
  EXPECT_EQ(held(), (std::pair{int64_t{4}, int64_t{1}}));
  const std::unique_ptr<LotPlaces> next = Open();
  const LotPlace p = next->Take(1);
  EXPECT_EQ((std::tuple{p.Result, p.Ahead}), (std::tuple{LotPlace::Taken, int64_t{2}}));
  // Its three places come only after the gone run's two held ahead and its chip in hand went
  // back: the gone run keeps the place of its chip that counted.
  EXPECT_EQ(held(), (std::pair{int64_t{4}, int64_t{1}}));
}

}  // namespace
}  // namespace trimlex::batch
