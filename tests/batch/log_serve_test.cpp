// What `log serve` listens on and the access token it takes: the addresses it reads, which of
// them stay on this PC, and the token files it refuses (a link, one others may read or write, one
// not owned by root, one without a token).

#include "batch/log_serve.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/test_program.h"

namespace trimlex::batch {
namespace {

TEST(LogServeTest, ListenAddressesAndWhichStayOnThisPc) {
  const struct {
    const char* Text;
    std::optional<ListenAddress> Read;
    bool Loopback;
  } cases[] = {
      {"127.0.0.1:8080", ListenAddress{"127.0.0.1", 8080}, true},
      {":9000", ListenAddress{"127.0.0.1", 9000}, true},
      {"[::1]:8080", ListenAddress{"::1", 8080}, true},
      {"localhost:0", ListenAddress{"localhost", 0}, true},
      {"127.4.5.6:80", ListenAddress{"127.4.5.6", 80}, true},
      {"0.0.0.0:8080", ListenAddress{"0.0.0.0", 8080}, false},
      {"[::]:8080", ListenAddress{"::", 8080}, false},
      {"192.168.1.20:8080", ListenAddress{"192.168.1.20", 8080}, false},
      {"128.0.0.1:8080", ListenAddress{"128.0.0.1", 8080}, false},
      {"8080", std::nullopt, false},
      {"127.0.0.1:", std::nullopt, false},
      {"127.0.0.1:65536", std::nullopt, false},
      {"127.0.0.1:-1", std::nullopt, false},
      {"floor.example:8080", std::nullopt, false},  // a name could resolve anywhere
  };
  for (const auto& c : cases) {
    const auto read = ParseListen(c.Text);
    ASSERT_EQ(read.has_value(), c.Read.has_value()) << c.Text;
    if (!read) continue;
    EXPECT_EQ(read->Host, c.Read->Host) << c.Text;
    EXPECT_EQ(read->Port, c.Read->Port) << c.Text;
    EXPECT_EQ(IsLoopback(read->Host), c.Loopback) << c.Text;
  }
}

TEST(LogServeTest, TokenFilesItTakesAndRefuses) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to own the token files";
  const test::TempCurrentDir dir;
  const std::string token = "0123456789abcdef0123";
  const struct {
    const char* Name;
    std::string Text;
    mode_t Mode;
    uid_t Owner;
    const char* Refusal;  // empty: the token is taken
  } cases[] = {
      {"good", token + "\n", 0600, 0, ""},
      {"group", token + "\r\nmore\n", 0640, 0, ""},
      {"others", token, 0604, 0, "read or written by others"},
      {"group-writes", token, 0660, 0, "read or written by others"},
      {"not-root", token, 0600, 65534, "not owned by root"},
      {"short", "0123456789\n", 0600, 0, "holds no token"},
      {"blank", "0123456789 abcdef0123", 0600, 0, "holds no token"},
      {"empty", "", 0600, 0, "holds no token"},
  };
  for (const auto& c : cases) {
    dir.WriteFile(c.Name, c.Text);
    const std::string path = dir.path() + "/" + c.Name;
    ASSERT_EQ(chmod(path.c_str(), c.Mode), 0);
    ASSERT_EQ(chown(path.c_str(), c.Owner, 0), 0);
    std::string problem;
    const std::string read = ReadTokenFile(path, problem);
    if (std::string(c.Refusal).empty()) {
      EXPECT_EQ(read, token) << c.Name << ": " << problem;
    } else {
      EXPECT_EQ(read, "") << c.Name;
      EXPECT_NE(problem.find(c.Refusal), std::string::npos) << c.Name << ": " << problem;
    }
  }
  // A link to a good file is refused: the file it names could be swapped under the program.
  ASSERT_EQ(symlink((dir.path() + "/good").c_str(), (dir.path() + "/link").c_str()), 0);
  std::string problem;
  EXPECT_EQ(ReadTokenFile(dir.path() + "/link", problem), "");
  EXPECT_NE(problem.find("cannot open"), std::string::npos) << problem;
}

}  // namespace
}  // namespace trimlex::batch
