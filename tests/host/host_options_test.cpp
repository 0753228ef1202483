#include "host/host_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trimlex {
namespace {

struct Case {
  std::vector<std::string> args;
  std::string com1, com2;
  bool simulate, help, version;
  std::string unknown;
  std::vector<std::string> others;
};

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
    const HostOptions o = ParseHostOptions(c.args);
    const std::string what = c.args.empty() ? "(none)" : c.args.front();
    EXPECT_EQ(o.serial.com1, c.com1) << what;
    EXPECT_EQ(o.serial.com2, c.com2) << what;
    EXPECT_EQ(o.serial.simulate, c.simulate) << what;
    EXPECT_EQ(o.help, c.help) << what;
    EXPECT_EQ(o.version, c.version) << what;
    EXPECT_EQ(o.unknown, c.unknown) << what;
    EXPECT_EQ(o.others, c.others) << what;
  }
}

TEST(HostOptions, HelpNamesTheOptionsKeysFilesAndExitStatus) {
  const std::string usage = HostUsage();
  for (const char* text : {"--com1=PATH", "--com2=PATH", "--simulate", "--help", "--version",
                           "/COM1", "44PIN", "/C", "F10, Esc", "Alt+F1 .. Alt+F10", "Shift+F1",
                           "TRIMLEX9.CFG", "*.ENC", "Exit status: 0", "128 +"})
    EXPECT_NE(usage.find(text), std::string::npos) << text;
  EXPECT_EQ(HostVersion(), "trimlex9 4.7\n");
}

}  // namespace
}  // namespace trimlex
