// The hands-free waits against the simulated programmer in virtual time: the socket's content
// changes from one look to the next as a schedule says, the line can be pulled and plugged back,
// and the operator's stop can come at any moment.

#include "ops/chip_presence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "devices/device_table.h"
#include "link/link_status.h"
#include "ops/chip_status.h"
#include "tests/ops/ops_fixture.h"

namespace trimlex::test {
namespace {

constexpr int kQm310 = 1;   // a look waits 1100 ms for the first line
constexpr int kQm3360 = 3;  // a look waits 200 ms

// The simulated programmer whose socket holds, at its Nth look (READ DEV), what the Nth
// character of `schedule` says (the last one from there on): 'E' empty, 'C' a chip, 'F' a faulty
// chip, 'S' a secured chip.
struct Bench : OpsSim {
  explicit Bench(std::string schedule, int device = kQm310, SimOptions options = {})
      : OpsSim(std::move(options), device), Schedule(std::move(schedule)) {
    Line.AttachPeer(1, &Tap);
  }

  void Heard(uint8_t b) {
    heard_ += static_cast<char>(b);
    if (!heard_.ends_with("READ DEV")) return;
    heard_.clear();
    const char now = Schedule[std::min(static_cast<size_t>(Looks), Schedule.size() - 1)];
    Sim.Options().EmptySocket = now == 'E';
    Sim.Options().FaultyChip = now == 'F';
    Sim.Chip().Secured = now == 'S';
    ++Looks;
  }

  // When each exchange began: each look (its chip command) and each greeting (RELEASEFAIL first).
  std::vector<int64_t> ExchangeStartsUs() const {
    std::string text;
    std::vector<int64_t> at;
    for (const WireByte& w : Line.Transcript())
      if (w.ToPeer) {
        text += static_cast<char>(w.Byte);
        at.push_back(w.StartUs);
      }
    std::vector<int64_t> starts;
    for (std::string_view word : {"NORVANE", "RELEASEFAIL"})
      for (size_t i = text.find(word); i != std::string::npos; i = text.find(word, i + 1))
        starts.push_back(at[i]);
    std::sort(starts.begin(), starts.end());
    return starts;
  }

  // The shortest time from one exchange's start to the next.
  int64_t ClosestExchangesUs() const {
    const std::vector<int64_t> s = ExchangeStartsUs();
    int64_t closest = INT64_MAX;
    for (size_t i = 1; i < s.size(); ++i)
      closest = std::min(closest, s[i] - s[i - 1]);
    return closest;
  }

  std::string Schedule;
  int Looks = 0;
  TapPeer Tap{Sim, [this](uint8_t b) { Heard(b); }};

 private:
  std::string heard_;
};

bool Never() {
  return false;
}

// A chip counts as put in, and as taken out, only when two looks in a row say so; a faulty or a
// secured chip is a chip in the socket; the looks are at least a second apart and leave the
// programmer as it was.
TEST(ChipPresence, TwoLooksInARowTellAChipPutInOrTakenOut) {
  struct Case {
    const char* What;
    bool In;  // the wait for a chip put in, else for one taken out
    const char* Schedule;
    int Looks;  // the looks taken
  };
  const Case cases[] = {
      {"a chip in from the start", true, "C", 2},
      {"a chip that touches once between empties does not count", true, "ECEECC", 6},
      {"a chip pressed in, its contacts flickering", true, "EECECEECC", 9},
      {"a faulty chip and a secured one are chips", true, "EFS", 3},
      {"an empty socket from the start", false, "E", 2},
      {"a chip pulled out, losing its contacts once before it leaves", false, "CCECEE", 6},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.What);
    Bench s(k.Schedule);
    const PresenceHooks hooks{Never, [] { return true; }};
    const PresenceEnd end = k.In ? WaitForChipIn(s.p().Ops(), s.p().Con, hooks)
                                 : WaitForChipOut(s.p().Ops(), s.p().Con, hooks);
    EXPECT_EQ(end, k.In ? PresenceEnd::ChipIn : PresenceEnd::ChipOut);
    EXPECT_EQ(s.Looks, k.Looks);
    EXPECT_EQ(s.Count("TERM READY"), 0);  // every look was answered
    EXPECT_GE(s.ClosestExchangesUs(), kPresencePollMs * 1000);
    EXPECT_EQ(s.p().Link.LinkState, Link::Complete);
  }
  EXPECT_STREQ(PresenceEndName(PresenceEnd::ChipIn), "chip inserted");
  EXPECT_STREQ(PresenceEndName(PresenceEnd::ChipOut), "chip removed");
}

// The operator's stop ends a wait within a pause of kStopPollMs, or at the end of the look in
// progress; a stop before the wait sends nothing.
TEST(ChipPresence, AStopEndsTheWaitAtOnce) {
  for (const int64_t stopAtMs : {0, 300, 700, 1350, 2600, 4100}) {
    SCOPED_TRACE(stopAtMs);
    Bench s("E", kQm3360);
    const int64_t startUs = s.NowUs();
    const int64_t stopAtUs = startUs + stopAtMs * 1000;
    const PresenceHooks hooks{[&] { return s.NowUs() >= stopAtUs; }, [] { return true; }};
    EXPECT_EQ(WaitForChipIn(s.p().Ops(), s.p().Con, hooks), PresenceEnd::Stopped);
    // A look on this device takes under half a second: 200 ms for the first line, the line,
    // and 200 ms after the stream is stopped.
    EXPECT_LE(s.NowUs() - stopAtUs, 500'000);
    if (stopAtMs == 0) {
      EXPECT_TRUE(s.Sent().empty());
    }
    if (stopAtMs == 700) {  // in the pause after the first look
      EXPECT_LE(s.NowUs() - stopAtUs, kStopPollMs * 1000);
    }
  }
}

// The adaptor pulled out during a wait and plugged back seconds later: the line is reopened by
// its path every poll period until the programmer answers a greeting again, and the chip must
// then be seen twice more; the front end is told the line was lost and is back.
TEST(ChipPresence, ALineThatDropsIsReopenedUntilItAnswers) {
  Bench s("C");
  std::vector<int64_t> reopensUs;
  std::vector<PresenceLine> told;
  const int64_t startUs = s.NowUs();
  const PresenceHooks hooks{
      // The wait asks this often: the cable goes after the first look and is back 6 s later.
      [&] {
        const int64_t ms = (s.NowUs() - startUs) / 1000;
        if (s.Looks == 1 && ms < 7000) s.Line.SetPeerGone(true);
        if (ms >= 7000) s.Line.SetPeerGone(false);
        return false;
      },
      [&] {
        reopensUs.push_back(s.NowUs());
        s.p().Port.Close();
        return static_cast<bool>(s.p().Port.Open(1, 9600, 'N', 8, 1));
      },
      [&](PresenceLine what) { told.push_back(what); }};
  EXPECT_EQ(WaitForChipIn(s.p().Ops(), s.p().Con, hooks), PresenceEnd::ChipIn);
  EXPECT_EQ(s.Looks, 3);  // the look before the loss does not count
  EXPECT_EQ(told, (std::vector<PresenceLine>{PresenceLine::Lost, PresenceLine::Back}));
  ASSERT_GE(reopensUs.size(), 4u);  // about once a second while the line was gone
  for (size_t i = 1; i < reopensUs.size(); ++i)
    EXPECT_GE(reopensUs[i] - reopensUs[i - 1], kPresencePollMs * 1000);
  EXPECT_GE(reopensUs.back() - startUs, 7'000'000);
  EXPECT_TRUE(s.p().Link.ProgrammerPresent);
  EXPECT_EQ(s.p().Link.LinkState, Link::Ready);  // greeted again
}

// Where a look cannot tell an empty socket from a chip, hands-free is refused, with the reason.
TEST(ChipPresence, HandsFreeIsRefusedWhereALookCannotTell) {
  struct Case {
    const char* What;
    bool Gang;
    const char* Firmware;
    int Device;
    const char* Refusal;  // a word of it; none when hands-free works
  };
  const Case cases[] = {
      {"a single programmer", false, "Rev 6.3", kQm310, nullptr},
      {"the firmware the device needs", false, "Rev 6.2", 9, nullptr},
      {"a gang programmer", true, "Rev 6.3", kQm310, "gang"},
      {"firmware older than the device needs", false, "Rev 6.1", 9, "Rev 6.1 cannot"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.What);
    LinkStatus link;
    link.GangMode = k.Gang;
    link.FirmwareRevision = k.Firmware;
    const std::string why = HandsFreeRefusal(link, DeviceTable::Entry(k.Device));
    if (k.Refusal == nullptr)
      EXPECT_EQ(why, "");
    else
      EXPECT_NE(why.find(k.Refusal), std::string::npos) << why;
  }
  // As a gang programmer answers the greeting.
  Bench gang("C", kQm310, SimOptions{.GangMode = true});
  TermReadyHandshake(gang.p().Ops());
  EXPECT_EQ(HandsFreeRefusal(gang.p().Ops()),
            "a gang programmer looks into socket 1 only: no --hands-free");
}

}  // namespace
}  // namespace trimlex::test
