/*
 * Runs the device, package and port choices on scripted keys and checks the screen, the shell's
 * settings and the port that was opened. A choice that is settled returns. One that still asks
 * when the keys run out throws ScriptExhausted, which RunUntilWaiting expects, so the screen can
 * be read as it stood while waiting. The preset flags in the shell decide which questions are
 * skipped, and SelectDevice goes on to the package question itself when the device needs one.
 */
#include "devices/selection.h"

#include <gtest/gtest.h>

#include <string>

#include "devices/device_table.h"
#include "host/keys.h"
#include "host/virtual_clock.h"
#include "tests/support/port_choice_line.h"
#include "tests/support/test_program.h"
#include "ui/colours.h"

namespace trimlex {
namespace {

using test::PortChoiceLine;
using test::TestProgram;

constexpr uint8_t kHighlight = Attr(Black, LightGrey);
constexpr uint8_t kYellow = Attr(Yellow, Black);
constexpr uint8_t kLightCyan = Attr(LightCyan, Black);
constexpr uint8_t kBlinkingWhite = Attr(Blink + White, Black);

// Column of the blank in front of the name. Tests that look at the colour add 1 to land on the
// name's first letter.
int GridX(int device) {
  return 10 * DeviceTable::Entry(device).MenuColumn + 2;
}
int GridY(int device) {
  return DeviceTable::Entry(device).MenuRow;
}
std::string GridEntry(int device) {
  return " " + std::string(DeviceTable::Entry(device).DisplayName) + " ";
}

// Runs a choice until the script runs out, leaving the screen as the user sees it then.
template <typename Choice>
void RunUntilWaiting(TestProgram& t, Choice choice) {
  // The exception is the expected outcome: a choice that returns here accepted something it should
  // still be asking about, and the test fails.
  EXPECT_THROW(choice(t.p()), ScriptExhausted);
}

// --- Device grid -------------------------------------------------------------------------

TEST(SelectDevice, DrawsTheGridWithTheCurrentDeviceHighlighted) {
  TestProgram t;
  t.p().shell.CurrentDevice = 7;
  RunUntilWaiting(t, SelectDevice);
  for (int n = 1; n <= kDeviceCount; ++n) {
    SCOPED_TRACE("device " + std::to_string(n));
    EXPECT_EQ(t.Text(GridX(n), GridY(n), static_cast<int>(GridEntry(n).size())), GridEntry(n));
    EXPECT_EQ(t.AttrAt(GridX(n) + 1, GridY(n)), n == 7 ? kHighlight : kYellow);
  }
  EXPECT_EQ(t.p().shell.CurrentDevice, 7);
  EXPECT_EQ(t.Text(16, 21, 44), " Select a Device with Cursor Keys and Enter ");
  EXPECT_EQ(t.AttrAt(16, 21), kHighlight);
  // The question is 44 characters long and covers columns 16 to 59, so column 60 must already have
  // the normal colours.
  EXPECT_EQ(t.AttrAt(60, 21), Attr(LightGrey, Black));
}

TEST(SelectDevice, CursorKeysMoveAlongTheTableNeighbours) {
  struct Case {
    int from;
    uint8_t scan;  // 0: Space
    int to;
  };
  // Space moves like Right (1 to 15), Right wraps from the last device to the first (10 to 1), and
  // Home is ignored. Up from the top row and Down from the bottom row leave the device where it
  // is.
  const Case cases[] = {
      {10, key::kRight, 1}, {1, key::kLeft, 10},  {13, key::kDown, 10}, {7, key::kDown, 10},
      {14, key::kDown, 10}, {16, key::kDown, 10}, {1, key::kUp, 1},     {19, key::kUp, 19},
      {5, key::kDown, 5},   {3, key::kUp, 11},    {1, 0, 15},           {3, key::kHome, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("from " + std::to_string(c.from) + " scan " + std::to_string(c.scan));
    TestProgram t;
    t.p().shell.CurrentDevice = static_cast<int16_t>(c.from);
    if (c.scan == 0)
      t.keys().Type(" ");
    else
      t.keys().TypeExtended(c.scan);
    RunUntilWaiting(t, SelectDevice);
    EXPECT_EQ(t.p().shell.CurrentDevice, c.to);
    EXPECT_EQ(t.AttrAt(GridX(c.to) + 1, GridY(c.to)), kHighlight);
    // When the key moves nothing, the old and the new entry are the same and it stays highlighted.
    if (c.from != c.to) {
      EXPECT_EQ(t.AttrAt(GridX(c.from) + 1, GridY(c.from)), kYellow);
    }
  }
}

TEST(SelectDevice, AdaptorHintBlinksWhileAnAdaptorDeviceIsHighlighted) {
  TestProgram t;
  t.p().shell.CurrentDevice = 4;
  t.keys().TypeExtended(key::kRight);  // 4 -> 13, which needs an adaptor
  RunUntilWaiting(t, SelectDevice);
  EXPECT_EQ(t.Text(6, 12, 7), "ADAPTOR");
  EXPECT_EQ(t.Text(6, 13, 8), "REQUIRED");
  EXPECT_EQ(t.AttrAt(6, 12), kBlinkingWhite);

  // Starts on a device that needs the adaptor, so both lines of the hint have to be wiped when the
  // highlight moves on.
  TestProgram u;
  u.p().shell.CurrentDevice = 13;
  u.keys().TypeExtended(key::kRight);  // 13 -> 7, no adaptor
  RunUntilWaiting(u, SelectDevice);
  EXPECT_EQ(u.Text(6, 12, 8), "        ");
  EXPECT_EQ(u.Text(6, 13, 8), "        ");
}

TEST(SelectDevice, AdaptorDevicesTakeTheFortyPinSocketWithoutAsking) {
  for (int n : {9, 10, 13, 14, 16}) {
    SCOPED_TRACE("device " + std::to_string(n));
    TestProgram t;
    Program& p = t.p();
    p.shell.CurrentDevice = static_cast<int16_t>(n);
    // Package and suffix start as the opposite of the expected result, so SelectDevice must set
    // both.
    p.shell.PlccPackage = true;
    p.shell.PackageSuffix = "/44";
    t.keys().Type("\r");  // only the device is chosen: a package question would exhaust the script
    SelectDevice(p);
    EXPECT_EQ(p.shell.CurrentDevice, n);
    EXPECT_TRUE(p.shell.DevicePreset);
    EXPECT_FALSE(p.shell.PlccPackage);
    EXPECT_EQ(p.shell.PackageSuffix, "/40");
    const std::string name(DeviceTable::Entry(n).DisplayName);
    EXPECT_EQ(t.Text(6, 10, static_cast<int>(name.size())), name);
    EXPECT_EQ(t.AttrAt(6, 10), kLightCyan);
    EXPECT_EQ(t.Text(6, 12, 7), "ADAPTOR");
    EXPECT_EQ(t.Text(6, 13, 8), "REQUIRED");
    // This is where the name goes for the 44 pin package, so it must stay blank.
    EXPECT_EQ(t.Text(28, 15, 7), "       ");
    // The grid and the question are gone from the message rows.
    EXPECT_EQ(t.Row(22), std::string(80, ' '));
    EXPECT_EQ(t.Row(23), std::string(80, ' '));
    EXPECT_EQ(t.Text(10, 21, 71), std::string(71, ' '));
  }
}

TEST(SelectDevice, ErasableDevicesSwitchEncryptionOff) {
  for (int n : {9, 10, 13, 1}) {
    SCOPED_TRACE("device " + std::to_string(n));
    TestProgram t;
    Program& p = t.p();
    // Starts switched on, so both outcomes show: an erasable device must clear it and another
    // device must leave it alone. With device and package preset, no key is needed.
    p.shell.Config.EncryptionEnabled = 1;
    p.shell.CurrentDevice = static_cast<int16_t>(n);
    p.shell.DevicePreset = true;
    p.shell.PackagePreset = true;
    SelectDevice(p);
    EXPECT_EQ(p.shell.Config.EncryptionEnabled, DeviceTable::Entry(n).IsEeprom ? 0 : 1);
  }
}

TEST(SelectDevice, AChosenDeviceAsksForThePackageEvenWhenOneWasPreset) {
  struct Case {
    std::string packageKeys;
    bool plcc;
  };
  // The choice starts at 44 pins, and each Space switches to the other package: one gives 40 pins,
  // two lead back to 44.
  const Case cases[] = {{"\r", true}, {" \r", false}, {"  \r", true}};
  for (const Case& c : cases) {
    TestProgram t;
    Program& p = t.p();
    p.shell.CurrentDevice = 3;
    p.shell.PackagePreset = true;
    p.shell.PlccPackage = true;
    // The first Enter takes device 3, and the rest answers the package question. DevicePreset is
    // not set, so PackagePreset alone does not suppress that question.
    t.keys().Type("\r" + c.packageKeys);
    SelectDevice(p);
    EXPECT_EQ(t.keys().TypedLeft(), 0u);
    EXPECT_TRUE(p.shell.PackagePreset);
    EXPECT_EQ(p.shell.PlccPackage, c.plcc);
    EXPECT_EQ(p.shell.PackageSuffix, c.plcc ? "/44" : "/40");
    // The device name is shown at the socket of the chosen package, and the place at the other
    // socket is blanked.
    if (c.plcc) {
      EXPECT_EQ(t.Text(28, 15, 7), "QM3360 ");
      EXPECT_EQ(t.Text(6, 10, 9), std::string(9, ' '));
    } else {
      EXPECT_EQ(t.Text(6, 10, 8), " QM3360 ");
      EXPECT_EQ(t.Text(28, 15, 7), std::string(7, ' '));
    }
  }
}

TEST(SelectDevice, APresetDeviceAndPackageAskNothing) {
  TestProgram t;
  Program& p = t.p();
  p.shell.CurrentDevice = 2;
  p.shell.DevicePreset = true;
  p.shell.PackagePreset = true;
  p.shell.PlccPackage = true;
  // No keys are queued, so a question would throw ScriptExhausted and fail the test. The suffix
  // was not set above and follows from PlccPackage.
  SelectDevice(p);
  EXPECT_EQ(p.shell.CurrentDevice, 2);
  EXPECT_TRUE(p.shell.PlccPackage);
  EXPECT_EQ(p.shell.PackageSuffix, "/44");
  EXPECT_EQ(t.Text(28, 15, 5), "QM330");
}

TEST(SelectPackage, ShowsTheEntriesAndTheQuestion) {
  TestProgram t;
  Program& p = t.p();
  p.shell.CurrentDevice = 1;
  t.keys().TypeExtended(key::kRight);
  RunUntilWaiting(t, SelectPackage);
  // The choice is stored as the highlight moves, before Enter confirms it.
  EXPECT_TRUE(p.shell.PlccPackage);
  EXPECT_EQ(t.Text(6, 23, 8), " 40 pin ");
  EXPECT_EQ(t.AttrAt(6, 23), kYellow);
  EXPECT_EQ(t.Text(26, 23, 8), " 44 pin ");
  EXPECT_EQ(t.AttrAt(26, 23), kHighlight);
  EXPECT_EQ(t.Text(10, 21, 43), " Select a Package with Space Bar and Enter ");
  // The question is 43 characters long: column 52 is its last, and 53 has the normal colours
  // again.
  EXPECT_EQ(t.AttrAt(52, 21), kHighlight);
  EXPECT_EQ(t.AttrAt(53, 21), Attr(LightGrey, Black));
}

// --- Port choice ------------------------------------------------------------------------

TEST(SelectPort, ADigitBeyondThePortsIsIgnoredAndAValidOneOpensAtOnce) {
  // The list in braces names the ports that open. The line is declared before the program, which
  // keeps a pointer to it.
  PortChoiceLine line{1, 2};
  TestProgram t(&line);
  Program& p = t.p();
  t.keys().Type("32");
  SelectPort(p);
  // The 3 is dropped without an attempt, and the 2 opens its port without waiting for Enter.
  EXPECT_EQ(line.Attempts, std::vector<int>{2});
  EXPECT_EQ(line.OpenPort, 2);
  EXPECT_EQ(line.Settings, 0xE3);  // 9600 baud, no parity, 8 data bits, 1 stop bit
  EXPECT_EQ(p.shell.ComPort, 2);
  EXPECT_TRUE(p.shell.PortPreset);
  EXPECT_TRUE(t.host.speaker.Tones().empty());
  EXPECT_EQ(t.Text(68, 2, 6), "COM 2 ");
  // The port number turns from yellow to light grey once the port is open.
  EXPECT_EQ(t.AttrAt(72, 2), Attr(LightGrey, Black));
  EXPECT_EQ(t.Row(23), std::string(80, ' '));
  EXPECT_EQ(t.Text(10, 21, 71), std::string(71, ' '));
}

TEST(SelectPort, APortThatDoesNotOpenBeepsAndAsksAgain) {
  PortChoiceLine line{2};
  TestProgram t(&line);
  Program& p = t.p();
  // Enter tries port 1, which refuses with a beep. Right then moves to port 2, and the second
  // Enter opens it.
  t.keys().Type("\r");
  t.keys().TypeExtended(key::kRight);
  t.keys().Type("\r");
  SelectPort(p);
  EXPECT_EQ(line.Attempts, (std::vector<int>{1, 2}));
  EXPECT_EQ(p.shell.ComPort, 2);
  ASSERT_EQ(t.host.speaker.Tones().size(), 1u);
  EXPECT_EQ(t.host.speaker.Tones()[0].hz, 1000);
  EXPECT_EQ(t.host.speaker.Tones()[0].DurationMs(), 100);
}

TEST(SelectPort, ThePortCannotBeLeftWithoutAnOpenPort) {
  PortChoiceLine line{};
  TestProgram t(&line);
  // No port opens here. The digit 1 tries port 1 at once, Enter tries the highlighted port 1
  // again, and 2 tries port 2: three attempts and three beeps, with the question still standing.
  t.keys().Type("1\r2");
  RunUntilWaiting(t, SelectPort);
  EXPECT_EQ(line.Attempts, (std::vector<int>{1, 1, 2}));
  EXPECT_FALSE(t.p().shell.PortPreset);
  EXPECT_EQ(t.host.speaker.Tones().size(), 3u);
  EXPECT_EQ(t.Text(10, 21, 40), " Select a Port with Space Bar and Enter ");
  // The refused port stays highlighted.
  EXPECT_EQ(t.AttrAt(22, 23), kHighlight);
  EXPECT_EQ(t.AttrAt(10, 23), Attr(LightGrey, Black));
}

TEST(SelectPort, ArrowsAndSpaceWrapAroundThePortList) {
  struct Case {
    int from;
    uint8_t scan;  // 0: Space
    int to;
  };
  // With two ports, Left from 1 and Right or Space from 2 wrap around. Up is not a key of this
  // list and changes nothing.
  const Case cases[] = {{1, key::kLeft, 2}, {2, key::kRight, 1}, {2, 0, 1}, {1, key::kUp, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE("from " + std::to_string(c.from) + " scan " + std::to_string(c.scan));
    PortChoiceLine line{};
    TestProgram t(&line);
    t.p().shell.ComPort = static_cast<uint8_t>(c.from);
    if (c.scan == 0)
      t.keys().Type(" ");
    else
      t.keys().TypeExtended(c.scan);
    RunUntilWaiting(t, SelectPort);
    EXPECT_EQ(t.p().shell.ComPort, c.to);
    EXPECT_EQ(t.Text(10, 23, 8), "  Com1  ");
    EXPECT_EQ(t.Text(22, 23, 8), "  Com2  ");
    // The entries are twelve columns apart: 12 * 1 - 2 = 10 for Com1 and 12 * 2 - 2 = 22 for Com2.
    // 3 - c.to is the other port.
    EXPECT_EQ(t.AttrAt(12 * c.to - 2, 23), kHighlight);
    EXPECT_EQ(t.AttrAt(12 * (3 - c.to) - 2, 23), Attr(LightGrey, Black));
    EXPECT_EQ(t.Text(68, 2, 5), "COM " + std::to_string(c.to));
    EXPECT_EQ(t.AttrAt(72, 2), kYellow);
    // Moving the highlight opens nothing; that takes Enter or a digit.
    EXPECT_TRUE(line.Attempts.empty());
  }
}

TEST(SelectPort, APresetPortOpensWithoutAskingUnlessItFails) {
  PortChoiceLine line{2};
  TestProgram t(&line);
  t.p().shell.ComPort = 2;
  t.p().shell.PortPreset = true;
  SelectPort(t.p());
  EXPECT_EQ(line.OpenPort, 2);

  // A preset port that refuses loses its flag and leads to the normal question, but without the
  // beep that a port chosen by key gives.
  PortChoiceLine refusing{};
  TestProgram u(&refusing);
  u.p().shell.ComPort = 2;
  u.p().shell.PortPreset = true;
  RunUntilWaiting(u, SelectPort);
  EXPECT_FALSE(u.p().shell.PortPreset);
  EXPECT_EQ(u.Text(10, 21, 40), " Select a Port with Space Bar and Enter ");
  EXPECT_TRUE(u.host.speaker.Tones().empty());
}

}  // namespace
}  // namespace trimlex
