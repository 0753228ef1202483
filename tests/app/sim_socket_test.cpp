// trimlex8-sim socket: the chip file changed from outside the simulator, and the chip file of
// --sim-chip checked before a run.
#include "app/sim_socket.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "app/host_serial.h"
#include "sim/chip_file.h"
#include "tests/support/test_program.h"

namespace trimlex {
namespace {

// Reads a chip file back for the checks. A failed read is recorded as a test failure, yet the
// caller still gets a default SocketContent, because EXPECT_TRUE does not stop the test and an
// empty optional must not be dereferenced.
SocketContent Content(const std::string& path) {
  std::string problem;
  const std::optional<SocketContent> content = ReadChipFile(path, problem);
  EXPECT_TRUE(content) << problem;
  return content.value_or(SocketContent{});
}

TEST(SimSocket, PutsInWhatItIsToldAndSaysWhatWentWrong) {
  const test::TempCurrentDir dir;
  // Four bytes at 0x0010, so 0x13 holds the last one, 04, and 0x14 stays 0xFF. The bytes before
  // the checksum add up to 0x1E and E2 brings the sum to 0x100; the E3 of BAD.HEX misses it by
  // one.
  dir.WriteFile("A.HEX", ":0400100001020304E2\r\n:00000001FF\r\n");
  dir.WriteFile("BAD.HEX", ":0400100001020304E3\r\n:00000001FF\r\n");
  dir.WriteFile("ELSEWHERE", "kept\n");
  std::filesystem::create_symlink("ELSEWHERE", "LINKED");
  struct Case {
    std::vector<std::string_view> Args;
    int Code;
    std::string Error;  // a part of the message; empty: none
    std::function<bool(const SocketContent&)> Holds;
  };
  // The rows share one CHIP file and run in this order: blank has to follow A.HEX to show that the
  // old bytes go, and the failing rows come last so that the check after the loop sees what they
  // left.
  const Case cases[] = {
      {{"socket", "CHIP", "empty"}, 0, "", [](auto& c) { return c.Empty; }},
      {{"socket", "CHIP", "A.HEX"},
       0,
       "",
       [](auto& c) { return !c.Empty && c.Chip.Rom[0x13] == 0x04 && c.Chip.Rom[0x14] == 0xFF; }},
      {{"socket", "CHIP", "blank"},
       0,
       "",
       [](auto& c) {
         return !c.Empty && std::all_of(c.Chip.Rom.begin(), c.Chip.Rom.end(),
                                        [](uint8_t b) { return b == 0xFF; });
       }},
      {{"socket", "CHIP", "BAD.HEX"}, 3, "BAD.HEX: ", nullptr},
      {{"socket", "CHIP", "NONE.HEX"}, 3, "NONE.HEX: ", nullptr},
      {{"socket", "LINKED", "blank"}, 3, "LINKED: a symbolic link", nullptr},
      {{"socket", "CHIP"}, 2, "usage: trimlex8-sim socket FILE", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Args.back()));
    std::string error;
    EXPECT_EQ(RunSocketCommand(c.Args, error), c.Code);
    if (c.Error.empty()) {
      EXPECT_EQ(error, "");
    } else {
      EXPECT_NE(error.find(c.Error), std::string::npos) << error;
    }
    // Failing rows carry nullptr here, and calling an empty std::function would throw.
    if (c.Holds) {
      EXPECT_TRUE(c.Holds(Content("CHIP")));
    }
  }
  // The link's target keeps its text, so the refused command did not write through the link.
  EXPECT_EQ(dir.ReadFile("ELSEWHERE"), "kept\n");
  // BAD.HEX also has 04 for this address, so 0xFF shows that none of its data was kept after the
  // blank row.
  EXPECT_EQ(Content("CHIP").Chip.Rom[0x13], 0xFF) << "a failed command leaves the chip file";
}

TEST(SimSocket, TheChipFileOfARunIsCheckedBeforeIt) {
  const test::TempCurrentDir dir;
  dir.WriteFile("NOTES.TXT", "not a chip\n");
  std::string problem;
  ASSERT_TRUE(WriteChipFile("CHIP", SocketContent{}, problem)) << problem;
  // Returns the problem found for one chip file name, an empty string when the run may start.
  const auto problemOf = [](std::string file) {
    HostSerialOptions options;
    options.Simulate = true;
    options.SimChip = std::move(file);
    return SimOptionsProblem(options);
  };
  EXPECT_EQ(problemOf(""), "");
  // This call also creates NEW.TXT, which the next line reads, so the two must stay in this order.
  EXPECT_EQ(problemOf("NEW.TXT"), "");
  EXPECT_FALSE(Content("NEW.TXT").Empty) << "a missing file is made with a blank chip";
  // rfind from position 0 tests only the beginning of the message, leaving the reason after the
  // file name open.
  EXPECT_EQ(problemOf("NO/NEW.TXT").rfind("NO/NEW.TXT: ", 0), 0u) << "a file that cannot be made";
  EXPECT_EQ(problemOf("CHIP"), "");
  EXPECT_EQ(problemOf("NOTES.TXT"), "NOTES.TXT: not a chip file of the simulator");
}

}  // namespace
}  // namespace trimlex
