/*
 * Checks how command-line arguments change the start-up choices that a configuration may already
 * have preset. Each table case loads a ShellState with the choices from before, sets the
 * arguments, runs ParseCommandLine and compares the resulting state with the expected one. Apply
 * and Read carry the choices between ShellState and the comparable, printable Choices. Hex file
 * names are tried in a temporary current directory, because the outcome depends on which files
 * exist there.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include "shell/command_line.h"
#include "tests/support/hang_guard.h"
#include "tests/support/test_program.h"

namespace trimlex {
namespace {

using test::HangGuard;
using test::TempCurrentDir;
using test::TestProgram;

// The start-up choices the command line can preset.
struct Choices {
  // The defaults here must agree with a fresh ShellState: the last test compares a program that
  // never went through Apply with kNothing.
  int ComPort = 1;
  bool PortPreset = false;
  int CurrentDevice = 1;
  bool DevicePreset = false;
  bool PackagePreset = false;
  bool PlccPackage = false;
  std::string HexFileName;
  bool HexFilePreset = false;
  // Compares every member, so a choice added to this struct must also be added to Apply and Read,
  // or the cases will compare a value that was never transferred.
  friend bool operator==(const Choices&, const Choices&) = default;
  // GoogleTest prints a mismatch through this operator.
  friend std::ostream& operator<<(std::ostream& os, const Choices& c) {
    return os << "port " << c.ComPort << (c.PortPreset ? " preset" : "") << ", device "
              << c.CurrentDevice << (c.DevicePreset ? " preset" : "") << ", package "
              << (c.PlccPackage ? "44" : "40") << (c.PackagePreset ? " preset" : "") << ", hex '"
              << c.HexFileName << "'" << (c.HexFilePreset ? " preset" : "");
  }
};

void Apply(ShellState& s, const Choices& c) {
  s.ComPort = static_cast<uint8_t>(c.ComPort);
  s.PortPreset = c.PortPreset;
  s.CurrentDevice = static_cast<int16_t>(c.CurrentDevice);
  s.DevicePreset = c.DevicePreset;
  s.PackagePreset = c.PackagePreset;
  s.PlccPackage = c.PlccPackage;
  s.HexFileName = c.HexFileName;
  s.HexFilePreset = c.HexFilePreset;
}

// The values are matched to the members of Choices by position, so this order must follow the
// declaration order there.
Choices Read(const ShellState& s) {
  return {s.ComPort,       s.PortPreset,  s.CurrentDevice, s.DevicePreset,
          s.PackagePreset, s.PlccPackage, s.HexFileName,   s.HexFilePreset};
}

const Choices kNothing{};
// What a configuration file that presets everything leaves before the arguments are read.
const Choices kFullConfiguration{2, true, 5, true, true, true, "PROG.HEX", true};

// Takes the choices by value, so kFullConfiguration itself is left alone. The parameter is a plain
// function pointer, which accepts only lambdas without captures.
Choices With(Choices c, void (*change)(Choices&)) {
  change(c);
  return c;
}

// Arguments act from left to right. QM9X400 also presets the 40-pin package, so a 44PIN before it
// is lost while one after it stands. /C withdraws the port, device and hex file presets but keeps
// their values and the package preset; QM330 after /C is therefore preset, and before it is not.
// Device names match in either case but only whole: "QM3" and "QM9X400 " with its trailing space
// change nothing.
TEST(ParseCommandLine, EveryArgumentInOrder) {
  struct Case {
    std::vector<std::string> Args;
    Choices Before;
    Choices After;
  };
  const Case cases[] = {
      {{}, kFullConfiguration, kFullConfiguration},
      {{"qm310"}, kNothing, {1, false, 1, true, false, false, "", false}},
      {{"QM3660"}, kNothing, {1, false, 13, true, true, false, "", false}},
      {{"QM310TP"}, kNothing, {1, false, 15, true, false, false, "", false}},
      {{"QM9X400"}, kNothing, {1, false, 9, true, true, false, "", false}},
      {{"QM9X400 "}, kNothing, kNothing},
      {{"QM3"}, kNothing, kNothing},
      {{"/COM2"}, kNothing, {2, true, 1, false, false, false, "", false}},
      {{"/com1"}, kFullConfiguration, With(kFullConfiguration, [](Choices& c) { c.ComPort = 1; })},
      {{"/COM3"},
       kFullConfiguration,
       With(kFullConfiguration,
            [](Choices& c) {
              // An unusable port number does not leave the configured port 2 in force: the port
              // returns to 1 and no longer counts as preset.
              c.ComPort = 1;
              c.PortPreset = false;
            })},
      {{"/COMX"},
       kFullConfiguration,
       With(kFullConfiguration,
            [](Choices& c) {
              c.ComPort = 1;
              c.PortPreset = false;
            })},
      {{"/COM"},
       kFullConfiguration,
       With(kFullConfiguration,
            [](Choices& c) {
              c.ComPort = 1;
              c.PortPreset = false;
            })},
      {{"TEST.HEX"},
       kFullConfiguration,
       With(kFullConfiguration,
            [](Choices& c) {
              // No TEST.HEX exists in the directory, and the configured PROG.HEX is dropped with
              // it instead of being kept as a fallback.
              c.HexFileName = "";
              c.HexFilePreset = false;
            })},
      {{"prog.hex"}, kNothing, {1, false, 1, false, false, false, "PROG.HEX", true}},
      {{"/COM2.HEX"}, kNothing, {2, true, 1, false, false, false, "", false}},
      {{"44PIN"}, kNothing, {1, false, 1, false, true, true, "", false}},
      {{"40pin"},
       kFullConfiguration,
       With(kFullConfiguration, [](Choices& c) { c.PlccPackage = false; })},
      {{"44PIN", "QM9X400"}, kNothing, {1, false, 9, true, true, false, "", false}},
      {{"QM9X400", "44PIN"}, kNothing, {1, false, 9, true, true, true, "", false}},
      {{"/C"}, kFullConfiguration, {2, false, 5, false, true, true, "PROG.HEX", false}},
      {{"/C", "QM330"}, kFullConfiguration, {2, false, 2, true, true, true, "PROG.HEX", false}},
      {{"QM330", "/C"}, kFullConfiguration, {2, false, 2, false, true, true, "PROG.HEX", false}},
      {{"/c", "/COM1", "prog.hex"},
       kFullConfiguration,
       {1, true, 5, false, true, true, "PROG.HEX", true}},
  };
  TempCurrentDir dir;
  // The file is created in lower case while the expected name is PROG.HEX, so on a case-sensitive
  // file system the lookup has to ignore case.
  dir.WriteFile("prog.hex", ":00000001FF\n");
  for (const Case& c : cases) {
    std::string trace;
    // The brackets make a trailing space visible in the failure message.
    for (const std::string& a : c.Args)
      trace += "[" + a + "] ";
    SCOPED_TRACE(trace);
    TestProgram t;
    ShellState& s = t.p().Shell;
    // Has to come before ParseCommandLine, just as the configuration is in place before the
    // arguments are read.
    Apply(s, c.Before);
    s.Arguments = c.Args;
    ParseCommandLine(t.p());
    EXPECT_EQ(Read(s), c.After);
  }
}

TEST(ParseCommandLine, AHexFileThatIsNoRegularFileIsNotPreset) {
  const HangGuard guard;  // the FIFO's open used to wait for a writer for ever
  TempCurrentDir dir;
  // Both names exist and end in .HEX, so only the kind of file can rule them out.
  ASSERT_EQ(mkfifo("FIFO.HEX", 0600), 0);
  // The link leads to a device that delivers zeros without end, so the kind must be judged on the
  // target, and reading to the end of the file would never finish.
  ASSERT_EQ(symlink("/dev/zero", "ZERO.HEX"), 0);
  for (const char* name : {"FIFO.HEX", "ZERO.HEX"}) {
    TestProgram t;
    t.p().Shell.Arguments = {name};
    ParseCommandLine(t.p());
    EXPECT_EQ(Read(t.p().Shell), kNothing) << name;
  }
}

}  // namespace
}  // namespace trimlex
