// The simulated programmer behind a real device line: a pseudo-terminal served by its own
// thread, reached through termios as a programmer on COM1 would be.

#include <gtest/gtest.h>

#include <string>

#include "app/host_serial.h"
#include "host/posix_serial_line.h"
#include "host/pty_server.h"
#include "host/receive_ring.h"
#include "host/serial_line.h"
#include "sim/programmer_sim.h"
#include "tests/support/pty_line.h"

namespace trimlex {
namespace {

void Send(SerialLine& line, std::string_view text) {
  for (char c : text)
    ASSERT_TRUE(line.SendByte(static_cast<uint8_t>(c)));
}

// Everything that arrives until `ending` has arrived (or two seconds have passed).
std::string ReceiveUntil(ReceiveRing& ring, std::string_view ending) {
  std::string got;
  test::WaitFor([&] {
    got += test::Drain(ring);
    return got.ends_with(ending);
  });
  return got;
}

TEST(Simulate, TheBuiltInProgrammerAnswersOnCom1) {
  ReceiveRing ring;
  const auto line = MakeHostSerialLine(
      {.Com1 = "/nonexistent", .Com2 = "", .Simulate = true, .Trace = {}, .SimChip = {}}, ring);
  EXPECT_FALSE(line->Open(2, 0xE3)) << "only COM1 has the programmer";
  ASSERT_TRUE(line->Open(1, 0xE3));
  Send(*line, " RELEASEFAIL TERM READY");
  EXPECT_EQ(ReceiveUntil(ring, "\r\n"), "PROGRAMMER ON\r\n");
  Send(*line, " FIRMWARE");
  const std::string firmware = ReceiveUntil(ring, "Rev 6.3\r\n");
  EXPECT_NE(firmware.find("Rev 6.3\r\n"), std::string::npos) << firmware;
  line->Close();
  ASSERT_TRUE(line->Open(1, 0xE3)) << "the programmer stays for the life of the line";
}

// --sim-deaf reaches the built-in programmer: the first blank check goes unheard, the next is
// answered. A list that names no chip commands is refused before the run.
TEST(Simulate, TheBuiltInProgrammerIsDeafToTheChosenCommands) {
  HostSerialOptions options;
  options.Simulate = true;
  options.SimDeaf = "BLANK:1";
  EXPECT_EQ(SimOptionsProblem(options), "");
  ReceiveRing ring;
  const auto line = MakeHostSerialLine(options, ring);
  ASSERT_TRUE(line->Open(1, 0xE3));
  Send(*line, " NORVANE QM310/40 BLANK LEDSTATUS");
  EXPECT_EQ(ReceiveUntil(ring, "Programmer\r\n"), "Trimline Programmer\r\n");
  Send(*line, " NORVANE QM310/40 BLANK");
  EXPECT_EQ(ReceiveUntil(ring, "COMPLETE\r\n"), "BLANK CHECK COMPLETE\r\n");
  options.SimDeaf = "PROGRAM:0,\x1b";
  EXPECT_EQ(SimOptionsProblem(options).rfind("--sim-deaf=PROGRAM:0,\\x1B: not a list", 0), 0u)
      << SimOptionsProblem(options);
}

TEST(Simulate, APostedResetIsAnnouncedOnTheLine) {
  ProgrammerSim sim;
  auto server = PtyServer::Create(sim);
  ASSERT_TRUE(server);
  server->Start();
  ReceiveRing ring;
  PosixSerialLine line(ring, server->SlavePath(), "");
  ASSERT_TRUE(line.Open(1, 0xE3));
  server->Post([&sim](int64_t nowUs) { sim.AnnounceReset(nowUs); });
  EXPECT_EQ(ReceiveUntil(ring, "\r\n"), "RESET\r\n");
}

}  // namespace
}  // namespace trimlex
