/*
 * Runs the parser over a table of accepted argument lists, each of which must leave the error
 * empty and satisfy its own predicate, and a table of refused ones, each of which must put the
 * offending argument's exact text in the error.
 */
#include "host/sim_command_line.h"

#include <gtest/gtest.h>

#include <functional>

namespace trimlex {
namespace {

TEST(SimCommandLine, EachOptionSetsItsCondition) {
  struct Case {
    std::vector<std::string_view> args;
    std::function<bool(const SimCommandLine&)> holds;
  };
  // The empty row pins the defaults, and a bare --gang must give 4 sockets. Fail addresses are
  // read as hex, so 0123 gives 0x123, and lower-case digits count.
  const Case cases[] = {
      {{}, [](auto& l) { return !l.help && l.linkPath.empty() && !l.sim.GangMode; }},
      {{"--help"}, [](auto& l) { return l.help; }},
      {{"--link=/tmp/ttyT8"}, [](auto& l) { return l.linkPath == "/tmp/ttyT8"; }},
      {{"--revision=Rev 5.1"}, [](auto& l) { return l.sim.FirmwareRevision == "Rev 5.1"; }},
      {{"--gang"}, [](auto& l) { return l.sim.GangMode && l.sim.GangSockets == 4; }},
      {{"--gang=8"}, [](auto& l) { return l.sim.GangMode && l.sim.GangSockets == 8; }},
      {{"--empty-socket"}, [](auto& l) { return l.sim.EmptySocket; }},
      {{"--faulty-chip"}, [](auto& l) { return l.sim.FaultyChip; }},
      {{"--foreign-part"}, [](auto& l) { return l.sim.ForeignPart; }},
      {{"--secured"}, [](auto& l) { return l.sim.SecuredChip; }},
      {{"--fail-at=0123"}, [](auto& l) { return l.sim.FailAtAddress == 0x123; }},
      {{"--fail-at=bfff"}, [](auto& l) { return l.sim.FailAtAddress == 0xBFFF; }},
      {{"--silent"}, [](auto& l) { return l.sim.Silent; }},
      {{"--reset", "--secured"}, [](auto& l) { return l.sim.ResetAtPowerUp && l.sim.SecuredChip; }},
  };
  for (const Case& c : cases) {
    const SimCommandLine line = ParseSimCommandLine(c.args);
    // The row without arguments has no args[0] to name.
    SCOPED_TRACE(c.args.empty() ? "(none)" : std::string(c.args[0]));
    EXPECT_EQ(line.error, "");
    EXPECT_TRUE(c.holds(line));
  }
}

TEST(SimCommandLine, NamesTheFirstArgumentItDoesNotUnderstand) {
  // The refused argument must stand last in its row, because the loop compares the error with
  // args.back(): --silent is accepted, so the second one, -x, is expected. C000 is one past bfff,
  // which the table above accepts.
  const std::vector<std::string_view> bad[] = {
      {"--gnag"},     {"--gang=0"}, {"--gang=many"},   {"--fail-at=C000"}, {"--fail-at=12G"},
      {"--fail-at="}, {"--link="},  {"--secured=yes"}, {"--silent", "-x"}, {"COM1"},
  };
  for (const auto& args : bad)
    EXPECT_EQ(ParseSimCommandLine(args).error, args.back()) << args.back();
}

}  // namespace
}  // namespace trimlex
