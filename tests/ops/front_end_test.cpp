// The chip operations with a front end that draws nothing: the programmer is sent the same bytes
// as with the full-screen front end, so no command or reply rule lives in the screens, and
// nothing reaches the screen but through the front end. Only the front end's own pauses (the
// tone of a failure, the error pause) move the bytes after them.
#include <gtest/gtest.h>

#include <functional>

#include "ops/blank_security.h"
#include "ops/program_verify.h"
#include "ops/read_device.h"
#include "tests/ops/ops_fixture.h"

namespace trimlex::test {
namespace {

// Answers yes, wants nothing, shows nothing.
class QuietFront : public SilentFront {
 public:
  void Record(std::string_view) override { ++Records; }
  Answer Ask(const Query& q) override {
    switch (q.Is) {
      case Question::SureToProgram:
      case Question::SureOfSecurity:
      case Question::ForeignPart:
      case Question::AutoStart:
        return Answer::Yes;
      case Question::ReadKey:
      case Question::HelpThenReadKey:
        return Answer::None;
      default:
        return Answer::No;
    }
  }
  void Result(const ResultView&) override { ++Results; }
  void Tell(const Notice& n) override {
    if (n.Is == NoticeOf::FailedAt) failedAt = n.Address;
  }

  int Records = 0;
  int Results = 0;
  int failedAt = -1;
};

// The bytes each way without the pauses between them.
constexpr int kNoPauses = 1'000'000;

struct Ran {
  std::string Wire;
  int64_t TookUs;
  Link State;
};

// Runs `operation` with the full-screen front end, or with `front` when `quiet`; the quiet run
// leaves the screen as it was.
Ran RunWith(const SimOptions& options, const std::function<void(const OpContext&)>& operation,
            bool quiet, QuietFront& front) {
  OpsSim s(options);
  s.Load(0, Bytes(0x100));
  s.LoadChip(0, Bytes(0x100));
  const Screen before = s.Tp.Host.Screen;
  const int64_t start = s.NowUs();
  if (quiet) {
    OpContext c = s.p().Ops();
    operation(OpContext{c.Programmer, c.Link, c.Ops, c.Buf, c.Device, c.Entry, c.PackageSuffix,
                        c.Settings, front, c.Notes});
    for (int y = 1; y <= kScreenRows; ++y)
      for (int x = 1; x <= kScreenCols; ++x)
        EXPECT_EQ(s.Tp.Host.Screen.At(x, y), before.At(x, y)) << x << "," << y;
  } else {
    s.Tp.keys().Type("y");  // the answer to the foreign-part question
    operation(s.p().Ops());
  }
  const int64_t took = s.NowUs() - start;
  return Ran{s.Wire(kNoPauses), took, s.p().Link.LinkState};
}

TEST(FrontEnd, TheOperationsSendTheSameWithoutScreens) {
  struct Case {
    const char* Name;
    SimOptions Options;
    std::function<void(const OpContext&)> Operation;
    Link State;
    bool ToneFirst = false;  // the screens sound a tone (failure, foreign part) on the way
  };
  const Case cases[] = {
      {"blank check of a written chip", {}, BlankOrErase, Link::Fail, true},
      {"program", {}, ProgramDevice, Link::Complete},
      {"program, a failing address", {.FailAtAddress = 0x40}, ProgramDevice, Link::Fail, true},
      {"program a foreign part", {.ForeignPart = true}, ProgramDevice, Link::Complete, true},
      {"verify", {}, VerifyDevice, Link::Complete},
      {"read", {}, ReadDevice, Link::Complete},
      {"security", {}, ProgramSecurity, Link::Complete},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    QuietFront front;
    const Ran drawn = RunWith(c.Options, c.Operation, false, front);
    const Ran quiet = RunWith(c.Options, c.Operation, true, front);
    EXPECT_EQ(quiet.Wire, drawn.Wire);
    if (!c.ToneFirst) {
      EXPECT_EQ(quiet.TookUs, drawn.TookUs);
    }
    EXPECT_EQ(quiet.State, c.State);
    EXPECT_EQ(drawn.State, c.State);
    EXPECT_GE(front.Results, 1);
  }
}

TEST(FrontEnd, IsToldTheFailingAddress) {
  QuietFront front;
  RunWith({.FailAtAddress = 0x40}, ProgramDevice, true, front);
  EXPECT_EQ(front.failedAt, 0x40);
  EXPECT_GT(front.Records, 0);
}

}  // namespace
}  // namespace trimlex::test
