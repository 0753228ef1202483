/*
 * Checks that the server paces bytes like a real serial line in both directions, and that it
 * manages a link to its slave device. The pacing tests open the line at 0xE3, let a scripted peer
 * queue or receive bytes, and compare the microsecond times the peer noted with kCharTime9600Us.
 * Queue only stores the bytes, so the tests call Poke afterwards to make the server look at them.
 */
#include "host/pty_server.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "host/posix_serial_line.h"
#include "host/receive_ring.h"
#include "tests/support/pty_line.h"
#include "tests/support/test_program.h"

namespace trimlex {
namespace {

using test::PtyLine;
using test::ScriptPeer;
using test::WaitFor;
using Ms = std::chrono::milliseconds;

TEST(PtyServer, ThePeersBytesComeOneCharacterTimeApart) {
  PtyLine s;
  ASSERT_TRUE(s.Server);
  ASSERT_TRUE(s.Line.Open(1, 0xE3));
  s.Peer.Queue(std::string(50, 'x'));
  s.Server->Poke();
  ASSERT_TRUE(WaitFor([&] { return s.Ring.Count() == 50; }));
  const std::vector<int64_t> at = s.Peer.TransmitAtUs();
  ASSERT_EQ(at.size(), 50u);
  // Fifty bytes have 49 gaps between them, and only the whole span is checked, so a single late or
  // early byte does not fail the test.
  EXPECT_GE(at.back() - at.front(), 49 * kCharTime9600Us) << "the peer was pulled in a burst";
}

TEST(PtyServer, BytesSentBackToBackReachThePeerNoFasterThanTheLineCarriesThem) {
  PtyLine s;
  ASSERT_TRUE(s.Server);
  ASSERT_TRUE(s.Line.Open(1, 0xE3));
  for (char c : std::string("ABCDEFGHIJ"))
    ASSERT_TRUE(s.Line.SendByte(static_cast<uint8_t>(c)));
  ASSERT_TRUE(WaitFor([&] { return s.Peer.Received() == "ABCDEFGHIJ"; }));
  const std::vector<int64_t> at = s.Peer.ReceivedAtUs();
  for (size_t i = 1; i < at.size(); ++i)
    EXPECT_GE(at[i] - at[i - 1], kCharTime9600Us) << "byte " << i;
}

TEST(PtyServer, AnXoffBetweenTwoBytesStopsTheStreamAtOnce) {
  PtyLine s;
  ASSERT_TRUE(s.Server);
  ASSERT_TRUE(s.Line.Open(1, 0xE3));
  s.Peer.Queue(std::string(2000, 'r'));
  s.Server->Poke();
  ASSERT_TRUE(WaitFor([&] { return s.Ring.Count() >= 20; }));
  ASSERT_TRUE(s.Line.SendByte(ScriptPeer::kXoff));
  // Counted after SendByte returns, so bytes that came in before the XOFF was sent are not held
  // against the server.
  const int atXoff = s.Ring.Count();
  std::this_thread::sleep_for(Ms(30));  // thirty character times
  EXPECT_LE(s.Ring.Count() - atXoff, 2) << "only a byte already on its way may follow";
  // Counted anew because up to two late bytes may have come in. Growth by more than five therefore
  // shows that the XON restarted the stream.
  const int held = s.Ring.Count();
  ASSERT_TRUE(s.Line.SendByte(ScriptPeer::kXon));
  EXPECT_TRUE(WaitFor([&] { return s.Ring.Count() > held + 5; }));
}

TEST(PtyServer, LinksTheSlaveAtAPathAndRemovesOnlyItsOwnLink) {
  test::TempCurrentDir dir;
  const std::string link = dir.path() + "/ttyTRIMLEX";
  dir.WriteFile("taken", "keep me");
  {
    // The inner scope ends the server's life before the last check. The peer is declared first and
    // so outlives the server that refers to it.
    ScriptPeer peer;
    auto server = PtyServer::Create(peer);
    ASSERT_TRUE(server);
    EXPECT_FALSE(server->LinkAt(dir.path() + "/taken")) << "a plain file is not replaced";
    EXPECT_EQ(dir.ReadFile("taken"), "keep me");
    ASSERT_EQ(::symlink("/dev/null", link.c_str()), 0);  // a stale link of an earlier run
    ASSERT_TRUE(server->LinkAt(link));
    EXPECT_EQ(std::filesystem::read_symlink(link), server->SlavePath());
    ReceiveRing ring;
    PosixSerialLine line(ring, link, "");
    EXPECT_TRUE(line.Open(1, 0xE3)) << "the program opens the slave through the link";
  }
  // symlink_status looks at the link itself. Following it would also report nothing for a link
  // left dangling after the slave is gone.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
}

}  // namespace
}  // namespace trimlex
