/*
 * Feeds argument lists to the host's option parser and compares the result with what each list
 * should give. An argument ends up as a host setting, as the unknown option, among the others for
 * the program's own command line, or, from a command word on, in the batch command line. Which
 * words are commands is decided by a predicate the caller passes, and the tests without one have
 * no batch part. The remaining tests look at the texts shown to the user: the help, the version
 * and the message for an unknown option.
 */
#include "host/host_options.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace trimlex {
namespace {

// One argument list and the result expected of it; the rows fill the fields by position, so a new
// field has to go into each row too.
struct Case {
  std::vector<std::string> Args;
  std::string Com1, Com2;
  bool Simulate, Help, Version;
  std::string Unknown;
  std::vector<std::string> Others;
};

// The ports keep their defaults unless an option sets them. With several unknown options the first
// is reported, so "--verbose", "--bogus" gives "--verbose". A port option needs its "=", and
// "--com10=/x" must not pass as "--com1". A single dash makes no host option: "-x" stays among the
// others.
TEST(HostOptions, HostOptionsAreTakenOutAndTheRestKeepsItsOrder) {
  const std::string s1 = "/dev/ttyS0", s2 = "/dev/ttyS1";
  const std::vector<Case> cases = {
      {{}, s1, s2, false, false, false, "", {}},
      {{"PROG.HEX", "/COM2", "qm310"},
       s1,
       s2,
       false,
       false,
       false,
       "",
       {"PROG.HEX", "/COM2", "qm310"}},
      {{"--com1=/dev/pts/7", "A.HEX", "--com2=/dev/ttyUSB0", "/C"},
       "/dev/pts/7",
       "/dev/ttyUSB0",
       false,
       false,
       false,
       "",
       {"A.HEX", "/C"}},
      {{"--simulate", "44PIN"}, s1, s2, true, false, false, "", {"44PIN"}},
      {{"--help"}, s1, s2, false, true, false, "", {}},
      {{"--version"}, s1, s2, false, false, true, "", {}},
      {{"--verbose", "--bogus"}, s1, s2, false, false, false, "--verbose", {}},
      {{"--com1"}, s1, s2, false, false, false, "--com1", {}},
      {{"--com10=/x"}, s1, s2, false, false, false, "--com10=/x", {}},
      {{"--"}, s1, s2, false, false, false, "--", {}},
      {{"-x", "/COM1"}, s1, s2, false, false, false, "", {"-x", "/COM1"}},
  };
  for (const Case& c : cases) {
    const HostOptions o = ParseHostOptions(c.Args);
    // Labels a failure with the row's first argument; front() must not be called on the empty list
    // of the first row.
    const std::string what = c.Args.empty() ? "(none)" : c.Args.front();
    EXPECT_EQ(o.Serial.Com1, c.Com1) << what;
    EXPECT_EQ(o.Serial.Com2, c.Com2) << what;
    EXPECT_EQ(o.Serial.Simulate, c.Simulate) << what;
    EXPECT_EQ(o.Help, c.Help) << what;
    EXPECT_EQ(o.Version, c.Version) << what;
    EXPECT_EQ(o.Unknown, c.Unknown) << what;
    EXPECT_EQ(o.Others, c.Others) << what;
  }
}

TEST(HostOptions, AnUnknownOptionIsNamedWithItsControlBytesEscaped) {
  EXPECT_EQ(UnknownOptionMessage("--verbose"), "trimlex9: unknown option --verbose (try --help)\n");
  EXPECT_EQ(UnknownOptionMessage("--\x1b[2J\x1b]0;x\a"),
            "trimlex9: unknown option --\\x1B[2J\\x1B]0;x\\x07 (try --help)\n");
}

// Looks for fragments only, so the help may be reworded as long as these names stay in it.
TEST(HostOptions, HelpNamesTheOptionsKeysFilesAndExitStatus) {
  const std::string usage = HostUsage();
  for (const char* text : {"--com1=PORT", "--com2=PORT", "rfc2217://HOST:PORT", "tcp+tls://",
                           "--simulate", "--sim-chip=FILE", "--sim-deaf=WORDS", "--help",
                           "--version", "/COM1", "44PIN", "/C", "F10, Esc", "Alt+F1 .. Alt+F10",
                           "Shift+F1", "TRIMLEX9.CFG", "*.ENC", "Exit status: 0", "128 +"})
    EXPECT_NE(usage.find(text), std::string::npos) << text;
  EXPECT_EQ(HostVersion(), "trimlex9 4.7\n");
}

TEST(HostOptions, HelpNamesEveryBatchCommandAndItsExitStatus) {
  const std::string usage = HostUsage();
  for (const char* text :
       {"COMMAND [options]", "devices", "checksum FILE", "info", "blank, erase", "program FILE",
        "verify FILE", "read FILE", "secure", "auto FILE", "5 the socket", "when interrupted"})
    EXPECT_NE(usage.find(text), std::string::npos) << text;
}

}  // namespace
}  // namespace trimlex

namespace trimlex {
namespace {

// Stands in for the real command list: two words are enough to tell a command from a file name.
bool IsWord(std::string_view word) {
  return word == "program" || word == "devices";
}

// A command word first after the host options starts a batch command line that the host does
// not read; the same word later is an argument like any other.
TEST(HostOptions, ACommandWordFirstAfterTheHostOptionsStartsABatchCommandLine) {
  struct Case {
    std::vector<std::string> Args;
    std::vector<std::string> Others, Batch;
    std::string Unknown;
  };
  // From the command word on, arguments go to the batch unread, even "--com1=/x", which would be a
  // host option before it. The last row shows that an unknown option does not stop the scan:
  // "--json" is reported and "program" still starts the batch.
  const Case cases[] = {
      {{"--simulate", "program", "A.HEX", "--json", "--com1=/x"},
       {},
       {"program", "A.HEX", "--json", "--com1=/x"},
       ""},
      {{"devices"}, {}, {"devices"}, ""},
      {{"A.HEX", "program"}, {"A.HEX", "program"}, {}, ""},
      {{"--json", "program"}, {}, {"program"}, "--json"},
  };
  for (const Case& c : cases) {
    const HostOptions o = ParseHostOptions(c.Args, IsWord);
    EXPECT_EQ(o.Others, c.Others);
    EXPECT_EQ(o.Batch, c.Batch);
    EXPECT_EQ(o.Unknown, c.Unknown);
  }
  EXPECT_TRUE(ParseHostOptions({"--simulate", "program", "--com2=/y"}, IsWord).Serial.Simulate);
  // Here the option follows the command word, so the port keeps its default.
  EXPECT_EQ(ParseHostOptions({"program", "--com2=/y"}, IsWord).Serial.Com2, "/dev/ttyS1");
  // The simulated chip's file brings the simulator with it.
  const HostOptions chip = ParseHostOptions({"--sim-chip=CHIP.TXT", "program"}, IsWord);
  EXPECT_TRUE(chip.Serial.Simulate);
  EXPECT_EQ(chip.Serial.SimChip, "CHIP.TXT");
  EXPECT_EQ(chip.Batch, std::vector<std::string>{"program"});
  // So does a simulated programmer deaf to chosen commands; the simulator reads the words.
  const HostOptions deaf = ParseHostOptions({"--sim-deaf=PROGRAM:1,READ DEV", "program"}, IsWord);
  EXPECT_TRUE(deaf.Serial.Simulate);
  EXPECT_EQ(deaf.Serial.SimDeaf, "PROGRAM:1,READ DEV");
  EXPECT_EQ(deaf.Batch, std::vector<std::string>{"program"});
  EXPECT_EQ(ParseHostOptions({"--sim-deaf"}).Unknown, "--sim-deaf");
}

// --trace= names the file of the wire trace; an empty name is still asked for, and fails to open.
TEST(HostOptions, TraceNamesTheFileOfTheWireTrace) {
  // An absent name means no trace was asked for, which differs from an empty one. A repeated
  // option overwrites the earlier value, giving "b", while a "--trace=U" after "program" belongs
  // to the batch and leaves "T".
  const struct {
    std::vector<std::string> Args;
    std::optional<std::string> Trace;
    std::string Unknown;
  } cases[] = {
      {{}, std::nullopt, ""},
      {{"--trace=WIRE.TXT", "A.HEX"}, "WIRE.TXT", ""},
      {{"--trace="}, "", ""},
      {{"--trace"}, std::nullopt, "--trace"},
      {{"--trace=a", "--trace=b"}, "b", ""},
      {{"--trace=T", "program", "--trace=U"}, "T", ""},
  };
  for (const auto& c : cases) {
    const HostOptions o = ParseHostOptions(c.Args, IsWord);
    // The parentheses are needed because << binds tighter than ?:.
    EXPECT_EQ(o.Serial.Trace, c.Trace) << (c.Args.empty() ? "(none)" : c.Args.front());
    EXPECT_EQ(o.Unknown, c.Unknown);
  }
  EXPECT_NE(HostUsage().find("--trace=FILE"), std::string::npos);
}

TEST(HostOptions, TheProductionLogsOptionsTakeTheirValueEitherWay) {
  const HostOptions o = ParseHostOptions({"--log=/srv/p.db", "--bench", "Line 3", "A.HEX",
                                          "--operator=ann", "--lot", "", "--no-log", "QM310"});
  EXPECT_EQ(o.Log.Path, "/srv/p.db");
  EXPECT_EQ(o.Log.Bench, "Line 3");
  EXPECT_EQ(o.Log.Operator, "ann");
  EXPECT_EQ(o.Log.Lot, "");
  EXPECT_TRUE(o.Log.Off);
  // The outer parentheses keep the macro from splitting its argument at the comma inside the
  // braces.
  EXPECT_EQ(o.Others, (std::vector<std::string>{"A.HEX", "QM310"}));
  EXPECT_TRUE(o.Unknown.empty());
  // A value option last, without its value, is no option of ours.
  const HostOptions last = ParseHostOptions({"A.HEX", "--lot"});
  EXPECT_EQ(last.Unknown, "--lot");
  // The lot stays unset here, unlike the empty lot given above.
  EXPECT_FALSE(last.Log.Lot);
  EXPECT_FALSE(ParseHostOptions({}).Log.Off);
}

}  // namespace
}  // namespace trimlex
