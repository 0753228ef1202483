// Taking a block of serial numbers on a thread of its own: nothing taken yet is a fault without
// a reason, a server that cannot be reached is a fault with the client library's reason on one
// line, and the bench's log then keeps no block.

#include "log/floor_blocks.h"

#include <gtest/gtest.h>

#include "log/sqlite_store.h"
#include "tests/log/log_db.h"
#include "tests/support/test_program.h"

namespace trimlex::prodlog {
namespace {

TEST(BlockTaker, AServerThatCannotBeReachedIsAFaultAndNoBlockIsKept) {
  test::TempCurrentDir dir;
  const std::string log = dir.path() + "/production.db";
  std::string problem;
  ASSERT_TRUE(OpenLogDb(log, problem)) << problem;
  BlockRequest ask{"lot", "0x10:2:be:1", "bench 1", "holder", 1, 1, 10, 65535};
  BlockTaker taker(log, "postgresql:///trimlex?host=" + dir.path() + "/no-server", ask);
  EXPECT_FALSE(taker.Busy());
  const BlockAnswer none = taker.Wait();
  EXPECT_EQ((std::pair{none.Result, none.Problem}), (std::pair{BlockAnswer::Fault, std::string()}));
  taker.Start();
  taker.Start();  // one block at a time: a second start while one is under way is no second ask
  const BlockAnswer away = taker.Wait();
  EXPECT_FALSE(taker.Busy());
  EXPECT_EQ(away.Result, BlockAnswer::Fault);
  EXPECT_NE(away.Problem.find("no-server"), std::string::npos) << away.Problem;
  EXPECT_EQ(away.Problem.find('\n'), std::string::npos) << away.Problem;
  EXPECT_EQ(test::QueryRows(log, "SELECT count(*) FROM serial_blocks"),
            (std::vector<std::vector<std::string>>{{"0"}}));
}

}  // namespace
}  // namespace trimlex::prodlog
