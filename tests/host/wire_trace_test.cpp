/*
 * Checks the text form of a serial line's traffic, from the grouping of bytes to the file on disk.
 * The first tests feed timed bytes straight into TraceLines and compare the text. The later ones
 * open a WireTrace, hand it with a line to WithTrace, and use the returned line as the program
 * would. A trace file is read back after its line is closed or destroyed, since that is when the
 * trace is written out.
 */
#include "host/wire_trace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/posix_serial_line.h"
#include "host/pty_server.h"
#include "host/real_clock.h"
#include "host/receive_ring.h"
#include "host/testing/virtual_clock.h"
#include "sim/programmer_sim.h"
#include "tests/support/hang_guard.h"
#include "tests/support/pty_line.h"
#include "tests/support/test_program.h"

namespace trimlex {
namespace {

constexpr auto TX = WireDirection::kSent;
constexpr auto RX = WireDirection::kReceived;

// `text` each way, its bytes `stepUs` apart from `atUs` on.
std::vector<TracedByte> Bytes(WireDirection d, int64_t atUs, std::string_view text,
                              int64_t stepUs = 1042) {
  std::vector<TracedByte> bytes;
  for (char c : text) {
    bytes.push_back({atUs, d, static_cast<uint8_t>(c)});
    // The default step is about one character at 9600 baud, ten bits of 104 us: TERM sent from 0
    // has its last byte at 3 * 1042 = 3126, the +3126 its line shows.
    atUs += stepUs;
  }
  return bytes;
}

// Keeps the parts in the order given and does not sort by time, so callers list them in time
// order.
std::vector<TracedByte> Join(std::initializer_list<std::vector<TracedByte>> parts) {
  std::vector<TracedByte> all;
  for (const auto& part : parts)
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST(WireTrace, BytesBecomeOneLinePerRecordReplyLineOrBurst) {
  const struct {
    const char* What;
    std::vector<TracedByte> Bytes;
    // A line holds the first byte's time in ten columns, the direction, the time from first to
    // last byte, the hex and the text. In the gap case B comes at 10000 and C at 20001, a gap of
    // 10001 us, so C starts a new line.
    std::string Lines;
  } cases[] = {
      {"a command and its reply", Join({Bytes(TX, 0, "TERM"), Bytes(RX, 9000, "ON\r\n")}),
       "         0 TX +3126 54 45 52 4D |TERM|\n"
       "      9000 RX +3126 4F 4E 0D 0A |ON\\x0D\\x0A|\n"},
      {"CR LF, a lone LF and a lone CR each end a line", Bytes(RX, 0, "A\r\nB\nC\rD"),
       "         0 RX +2084 41 0D 0A |A\\x0D\\x0A|\n"
       "      3126 RX +1042 42 0A |B\\x0A|\n"
       "      5210 RX +1042 43 0D |C\\x0D|\n"
       "      7294 RX +0 44 |D|\n"},
      {"a quiet gap longer than 10 ms ends a burst; one of 10 ms does not",
       Join({Bytes(TX, 0, "AB", 10'000), Bytes(TX, 20'001, "C")}),
       "         0 TX +10000 41 42 |AB|\n"
       "     20001 TX +0 43 |C|\n"},
      {"the other direction ends a line, even between CR and LF",
       Join({Bytes(TX, 0, "X\r"), Bytes(RX, 2084, "Y"), Bytes(TX, 3126, "\n")}),
       "         0 TX +1042 58 0D |X\\x0D|\n"
       "      2084 RX +0 59 |Y|\n"
       "      3126 TX +0 0A |\\x0A|\n"},
      {"controls, DEL, high bytes and the backslash are escaped",
       Bytes(RX, 5, std::string("\x00\x1A\x1B\x7F\x80\xFF\\ ~", 9), 1),
       "         5 RX +8 00 1A 1B 7F 80 FF 5C 20 7E "
       "|\\x00\\x1A\\x1B\\x7F\\x80\\xFF\\\\ ~|\n"},
  };
  for (const auto& c : cases) {
    TraceLines lines;
    std::string out;
    for (const TracedByte& b : c.Bytes)
      lines.Add(b, out);
    // Writes the line still open: the lone D after the CR has no line end of its own and would be
    // missing otherwise.
    lines.Finish(out);
    EXPECT_EQ(out, c.Lines) << c.What;
  }
}

TEST(WireTrace, ALongBurstIsCutEvery128Bytes) {
  TraceLines lines;
  std::string out;
  for (const TracedByte& b : Bytes(RX, 0, std::string(130, 'U'), 1))
    lines.Add(b, out);
  // Counted before Finish, so the cut has to come from Add itself.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << "the first 128 bytes are written";
  lines.Finish(out);
  // Bytes 0 to 127 fill the first line; the last two, at 128 and 129 us, make the second, hence
  // +1. The leading newline in the pattern ties the match to the start of a line.
  EXPECT_NE(out.find("\n       128 RX +1 55 55 |UU|\n"), std::string::npos) << out;
}

// A line that takes every byte, or none; the test pushes the received bytes into its ring.
class FakeLine : public SerialLine {
 public:
  explicit FakeLine(ReceiveRing& ring) : ring_(ring) {}
  OpenResult Open(int, uint8_t) override { return {}; }
  void Close() override {}
  bool SendByte(uint8_t) override { return Takes; }
  void LeaveConfigured(int, uint8_t) override {}
  ReceiveRing& Ring() override { return ring_; }
  // False makes SendByte refuse the byte, as a line that does not take it.
  bool Takes = true;

 private:
  ReceiveRing& ring_;
};

TEST(WireTrace, TheTracedLineNotesWhatItSentAndReceivedWithTheTimeSinceTheStart) {
  test::TempCurrentDir dir;
  VirtualClock clock;
  // Time that passes before the trace opens must not count: the first byte is expected at 250, not
  // 7000250.
  clock.Advance(7'000'000);
  ReceiveRing ring;
  std::string problem;
  auto trace = WireTrace::Open("T.TXT", clock, problem);
  ASSERT_TRUE(trace) << problem;
  auto owned = std::make_unique<FakeLine>(ring);
  // Moving the unique_ptr leaves the object where it is, so the test can still change Takes behind
  // the traced line.
  FakeLine& fake = *owned;
  const auto line = WithTrace(std::move(owned), std::move(trace));
  clock.Advance(250);
  EXPECT_TRUE(line->SendByte('G'));
  fake.Takes = false;
  EXPECT_FALSE(line->SendByte('X'));  // never went onto the line
  clock.Advance(20'000);
  // Goes straight into the ring, past the line's own methods, so the trace has to notice received
  // bytes at the ring. The time is 250 + 20000 = 20250.
  ring.Push('O');
  clock.Advance(1042);
  ring.Push('K');
  line->Close();
  EXPECT_EQ(dir.ReadFile("T.TXT"),
            "       250 TX +0 47 |G|\n"
            "     20250 RX +1042 4F 4B |OK|\n")
      << "closing the line writes the trace out";
}

TEST(WireTrace, OnlyARegularFileIsOpenedAndAFailureNamesPathAndReason) {
  const test::HangGuard guard;  // an open of the FIFO for writing would wait for a reader
  test::TempCurrentDir dir;
  ASSERT_EQ(::mkfifo("FIFO", 0600), 0);
  ASSERT_EQ(::mkdir("DIR", 0700), 0);
  dir.WriteFile("OLD", "earlier content");
  // OLD and KEPT are one file under two names, so emptying OLD in place would empty KEPT too; the
  // check on KEPT below tells replacing from truncating.
  ASSERT_EQ(::link("OLD", "KEPT"), 0);  // a second name of the earlier trace
  // The target is a regular file that could be opened, so the refusal comes from the link itself.
  ASSERT_EQ(::symlink("KEPT", "LINK"), 0);
  VirtualClock clock;
  const struct {
    const char* Path;
    const char* Problem;  // empty when it opens
  } cases[] = {
      {"NEW", ""},
      {"OLD", ""},
      {"FIFO", "cannot write the wire trace FIFO: not a regular file"},
      {"DIR", "cannot write the wire trace DIR: not a regular file"},
      {"LINK", "cannot write the wire trace LINK: a symbolic link"},
      {"NONE/T", "cannot write the wire trace NONE/T: No such file or directory"},
      {"", "cannot write the wire trace : No such file or directory"},
      {"\x1b[2J/T", "cannot write the wire trace \\x1B[2J/T: No such file or directory"},
  };
  for (const auto& c : cases) {
    std::string problem;
    // The returned trace is a temporary and is gone at the end of this statement, before the files
    // are read below.
    const bool opened = WireTrace::Open(c.Path, clock, problem) != nullptr;
    EXPECT_EQ(opened, *c.Problem == '\0') << c.Path;
    EXPECT_EQ(problem, c.Problem) << c.Path;
  }
  EXPECT_EQ(dir.ReadFile("OLD"), "") << "an earlier trace is replaced";
  EXPECT_EQ(dir.ReadFile("KEPT"), "earlier content") << "the earlier file is never emptied";
  EXPECT_EQ(dir.ReadFile("LINK"), "earlier content");
}

// The direction and bytes of each line of a trace.
struct ParsedLine {
  std::string Direction;
  std::string Bytes;
};

std::vector<ParsedLine> Parse(const std::string& trace) {
  std::vector<ParsedLine> lines;
  std::istringstream in(trace);
  for (std::string text; std::getline(in, text);) {
    // Cuts off the text column, whose characters could otherwise be read as more hex fields.
    std::istringstream fields(text.substr(0, text.find(" |")));
    std::string time, direction, span, hex;
    fields >> time >> direction >> span;
    ParsedLine line{direction, ""};
    // Turns the hex back into raw bytes, so 0D becomes a CR and the result compares directly with
    // what was sent. Time and span are dropped, as they vary under the real clock.
    while (fields >> hex)
      line.Bytes += static_cast<char>(std::stoi(hex, nullptr, 16));
    lines.push_back(line);
  }
  return lines;
}

TEST(WireTrace, ASessionWithTheSimulatedProgrammerIsTracedInOrderBothWays) {
  test::TempCurrentDir dir;
  RealClock clock;
  ProgrammerSim sim;
  auto server = PtyServer::Create(sim);
  ASSERT_TRUE(server);
  server->Start();
  // Declared before the line that refers to it, so it is destroyed after it.
  ReceiveRing ring;
  std::string problem;
  auto trace = WireTrace::Open("SESSION.TXT", clock, problem);
  ASSERT_TRUE(trace) << problem;
  auto line =
      WithTrace(std::make_unique<PosixSerialLine>(ring, server->SlavePath(), ""), std::move(trace));
  // 0xE3 is the settings byte for 9600 baud, no parity, 8 data bits and 1 stop bit.
  ASSERT_TRUE(line->Open(1, 0xE3));
  std::string sent, received;
  // Sends a command and collects its reply up to replyEnd before returning, so the next command
  // cannot overlap it; the TRTR order below rests on that. A failed ASSERT in here leaves the
  // lambda, not the test.
  const auto exchange = [&](std::string_view command, std::string_view replyEnd) {
    for (char c : command)
      ASSERT_TRUE(line->SendByte(static_cast<uint8_t>(c)));
    sent += command;
    std::string got;
    test::WaitFor([&] {
      // Draining empties the ring, so the pieces are gathered in got and the ending is sought in
      // the whole reply, even when it arrives split.
      got += test::Drain(ring);
      return got.ends_with(replyEnd);
    });
    received += got;
  };
  exchange(" RELEASEFAIL TERM READY", "PROGRAMMER ON\r\n");
  exchange(" FIRMWARE", "Ready\r\n");
  // Destroys the line and the trace with it, so the file is complete before it is parsed.
  line.reset();

  const std::vector<ParsedLine> lines = Parse(dir.ReadFile("SESSION.TXT"));
  std::string tx, rx, order;
  for (const ParsedLine& l : lines) {
    (l.Direction == "TX" ? tx : rx) += l.Bytes;
    // Adds a letter when the direction changes: one TX line followed by three RX lines gives TR,
    // however many lines a reply takes.
    if (order.empty() || order.back() != l.Direction[0]) order += l.Direction[0];
  }
  // Joined bytes are compared, not lines, because real timing may split a burst differently from
  // run to run.
  EXPECT_EQ(tx, sent) << "every byte sent, and nothing else";
  EXPECT_EQ(rx, received) << "every byte received, and nothing else";
  EXPECT_EQ(order, "TRTR") << "the handshake, its reply, FIRMWARE, its reply";
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const ParsedLine& l) {
    return l.Bytes == "Rev 6.3\r\n";
  })) << "each line of the FIRMWARE reply is a line of its own";
}

}  // namespace
}  // namespace trimlex
