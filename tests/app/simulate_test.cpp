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
