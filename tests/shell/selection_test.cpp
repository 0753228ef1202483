#include "shell/selection.h"

#include <gtest/gtest.h>

#include <string>

#include "devices/device_table.h"
#include "host/keys.h"
#include "host/testing/virtual_clock.h"
#include "tests/support/port_choice_line.h"
#include "tests/support/test_program.h"
#include "ui/colours.h"

namespace trimlex {
namespace {

using test::PortChoiceLine;
using test::TestProgram;

constexpr uint8_t kHighlight = Attr(Colour::Black, Colour::LightGrey);
// Shared by three things: grid cells that are not current, the COM digit while no port is settled,
// and the message naming a refused port.
constexpr uint8_t kYellow = Attr(Colour::Yellow, Colour::Black);
constexpr uint8_t kLightCyan = Attr(Colour::LightCyan, Colour::Black);
constexpr uint8_t kBlinkingWhite = Attr(Blinking{Colour::White}, Colour::Black);

// First column of a device's cell in the grid. Cells are ten columns apart, so MenuColumn 3 gives
// 32; the tests look one column further in, inside the cell.
int GridX(int device) {
  return 10 * DeviceTable::Entry(device).MenuColumn + 2;
}
int GridY(int device) {
  return DeviceTable::Entry(device).MenuRow;
}
// Runs a choice until the script runs out, leaving the screen as the user sees it then.
template <typename Choice>
void RunUntilWaiting(TestProgram& t, Choice choice) {
  // The exception is the proof that the choice was still asking. A choice that returns early makes
  // this expectation fail, but the caller carries on with its own checks.
  EXPECT_THROW(choice(t.p()), ScriptExhausted);
}

// --- Device grid -------------------------------------------------------------------------

// The grid, the question and the highlight of the current device are a golden screen
// (device_selection); the package question after a move to 44 pin is another
// (package_selection).

TEST(SelectDevice, CursorKeysMoveAlongTheTableNeighbours) {
  struct Case {
    int From;
    uint8_t Scan;  // 0: Space
    int To;
  };
  // Neighbours come from the table, so moves need not be reversible: Down from 7, 13, 14 and 16
  // all lead to 10. Where From equals To, the key must leave the device alone, either because
  // there is no neighbour that way (Up from 1) or because the key has no meaning here (Home).
  const Case cases[] = {
      {10, key::kRight, 1}, {1, key::kLeft, 10},  {13, key::kDown, 10}, {7, key::kDown, 10},
      {14, key::kDown, 10}, {16, key::kDown, 10}, {1, key::kUp, 1},     {19, key::kUp, 19},
      {5, key::kDown, 5},   {3, key::kUp, 11},    {1, 0, 15},           {3, key::kHome, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("from " + std::to_string(c.From) + " scan " + std::to_string(c.Scan));
    TestProgram t;
    t.p().Shell.CurrentDevice = static_cast<int16_t>(c.From);
    if (c.Scan == 0)
      t.keys().Type(" ");
    else
      t.keys().TypeExtended(c.Scan);
    RunUntilWaiting(t, SelectDevice);
    EXPECT_EQ(t.p().Shell.CurrentDevice, c.To);
    EXPECT_EQ(t.AttrAt(GridX(c.To) + 1, GridY(c.To)), kHighlight);
    // When the key does not move, the old cell is also the current one and must stay highlighted,
    // so the yellow check would contradict the one above.
    if (c.From != c.To) {
      EXPECT_EQ(t.AttrAt(GridX(c.From) + 1, GridY(c.From)), kYellow);
    }
  }
}

TEST(SelectDevice, AdaptorHintBlinksWhileAnAdaptorDeviceIsHighlighted) {
  TestProgram t;
  t.p().Shell.CurrentDevice = 4;
  t.keys().TypeExtended(key::kRight);  // 4 -> 13, which needs an adaptor
  RunUntilWaiting(t, SelectDevice);
  EXPECT_EQ(t.Text(6, 12, 7), "ADAPTOR");
  EXPECT_EQ(t.Text(6, 13, 8), "REQUIRED");
  EXPECT_EQ(t.AttrAt(6, 12), kBlinkingWhite);

  // Starts on an adaptor device and moves off it, so both hint rows must be blank by the time the
  // next key is wanted.
  TestProgram u;
  u.p().Shell.CurrentDevice = 13;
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
    p.Shell.CurrentDevice = static_cast<int16_t>(n);
    // Seeded with the 44 pin answer on purpose: the checks below then show that the choice itself
    // sets the package back to 40 pin, rather than finding it so.
    p.Shell.PlccPackage = true;
    p.Shell.PackageSuffix = "/44";
    t.keys().Type("\r");  // only the device is chosen: a package question would exhaust the script
    SelectDevice(p);
    EXPECT_EQ(p.Shell.CurrentDevice, n);
    EXPECT_TRUE(p.Shell.DevicePreset);
    EXPECT_FALSE(p.Shell.PlccPackage);
    EXPECT_EQ(p.Shell.PackageSuffix, "/40");
    const std::string name(DeviceTable::Entry(n).DisplayName);
    EXPECT_EQ(t.Text(6, 10, static_cast<int>(name.size())), name);
    EXPECT_EQ(t.AttrAt(6, 10), kLightCyan);
    EXPECT_EQ(t.Text(6, 12, 7), "ADAPTOR");
    EXPECT_EQ(t.Text(6, 13, 8), "REQUIRED");
    // This is where the name of a 44 pin part is shown, so it must stay empty for a part in the 40
    // pin socket.
    EXPECT_EQ(t.Text(28, 15, 7), "       ");
    // The grid and the question are gone from the message rows.
    EXPECT_EQ(t.Row(22), std::string(80, ' '));
    EXPECT_EQ(t.Row(23), std::string(80, ' '));
    // Columns 10 to 80 of the question row, which is 71 characters.
    EXPECT_EQ(t.Text(10, 21, 71), std::string(71, ' '));
  }
}

TEST(SelectDevice, ErasableDevicesSwitchEncryptionOff) {
  // Encryption starts at 1 for each device, so a result of 0 can only come from the choice, and a
  // result of 1 shows that it was left alone. The expectation is read from the device table, so it
  // follows IsEeprom if the table changes.
  for (int n : {9, 10, 13, 1}) {
    SCOPED_TRACE("device " + std::to_string(n));
    TestProgram t;
    Program& p = t.p();
    p.Shell.Config.EncryptionEnabled = 1;
    p.Shell.CurrentDevice = static_cast<int16_t>(n);
    // With both presets set, no question is asked and no keys are needed; the encryption rule must
    // hold on this path too.
    p.Shell.DevicePreset = true;
    p.Shell.PackagePreset = true;
    SelectDevice(p);
    EXPECT_EQ(p.Shell.Config.EncryptionEnabled, DeviceTable::Entry(n).IsEeprom ? 0 : 1);
  }
}

TEST(SelectDevice, AChosenDeviceAsksForThePackageEvenWhenOneWasPreset) {
  struct Case {
    std::string PackageKeys;
    bool Plcc;
  };
  // The package starts as 44 pin. Enter alone keeps it, one Space changes it to 40 pin, and a
  // second Space brings it back, so the choice toggles between two values.
  const Case cases[] = {{"\r", true}, {" \r", false}, {"  \r", true}};
  for (const Case& c : cases) {
    TestProgram t;
    Program& p = t.p();
    p.Shell.CurrentDevice = 3;
    p.Shell.PackagePreset = true;
    p.Shell.PlccPackage = true;
    // The first Enter takes device 3; the rest answers the package question. Keys left over would
    // mean that the preset had suppressed that question.
    t.keys().Type("\r" + c.PackageKeys);
    SelectDevice(p);
    EXPECT_EQ(t.keys().TypedLeft(), 0u);
    EXPECT_TRUE(p.Shell.PackagePreset);
    EXPECT_EQ(p.Shell.PlccPackage, c.Plcc);
    EXPECT_EQ(p.Shell.PackageSuffix, c.Plcc ? "/44" : "/40");
    // The name is shown in one of two places depending on the package, and the other place must be
    // blank.
    if (c.Plcc) {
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
  p.Shell.CurrentDevice = 2;
  p.Shell.DevicePreset = true;
  p.Shell.PackagePreset = true;
  // Only the flag is set here, not PackageSuffix: the choice has to derive "/44" from it even when
  // it asks nothing.
  p.Shell.PlccPackage = true;
  SelectDevice(p);
  EXPECT_EQ(p.Shell.CurrentDevice, 2);
  EXPECT_TRUE(p.Shell.PlccPackage);
  EXPECT_EQ(p.Shell.PackageSuffix, "/44");
  EXPECT_EQ(t.Text(28, 15, 5), "QM330");
}

// --- Port choice ------------------------------------------------------------------------

TEST(SelectPort, ADigitBeyondThePortsIsIgnoredAndAValidOneOpensAtOnce) {
  // The braces list the ports that will open; a port not listed is refused, and an empty list
  // refuses both.
  PortChoiceLine line{1, 2};
  TestProgram t(&line);
  Program& p = t.p();
  t.keys().Type("32");
  SelectPort(p);
  // The 3 leaves no attempt behind, and the 2 needs no Enter after it.
  EXPECT_EQ(line.Attempts, std::vector<int>{2});
  EXPECT_EQ(line.OpenPort, 2);
  EXPECT_EQ(line.Settings, 0xE3);  // 9600 baud, no parity, 8 data bits, 1 stop bit
  EXPECT_EQ(p.Shell.ComPort, 2);
  EXPECT_TRUE(p.Shell.PortPreset);
  EXPECT_TRUE(t.Host.Speaker.Tones().empty());
  EXPECT_EQ(t.Text(68, 2, 6), "COM 2 ");
  // Column 72 holds the digit of "COM 2", which starts at column 68. It is light grey once the
  // port is open and yellow while the choice is still running.
  EXPECT_EQ(t.AttrAt(72, 2), Attr(Colour::LightGrey, Colour::Black));
  EXPECT_EQ(t.Row(23), std::string(80, ' '));
  EXPECT_EQ(t.Text(10, 21, 71), std::string(71, ' '));
}

TEST(SelectPort, APortThatDoesNotOpenBeepsAndAsksAgain) {
  PortChoiceLine line{2};
  TestProgram t(&line);
  Program& p = t.p();
  // Enter tries COM1, which is refused; Right then moves to COM2, and the second Enter opens it.
  t.keys().Type("\r");
  t.keys().TypeExtended(key::kRight);
  t.keys().Type("\r");
  SelectPort(p);
  EXPECT_EQ(line.Attempts, (std::vector<int>{1, 2}));
  EXPECT_EQ(p.Shell.ComPort, 2);
  // Exactly one tone: the refusal beeps and the successful open is silent. This is an ASSERT
  // because the next lines index the first tone.
  ASSERT_EQ(t.Host.Speaker.Tones().size(), 1u);
  EXPECT_EQ(t.Host.Speaker.Tones()[0].Hz, 1000);
  EXPECT_EQ(t.Host.Speaker.Tones()[0].DurationMs(), 100);
}

TEST(SelectPort, ThePortCannotBeLeftWithoutAnOpenPort) {
  PortChoiceLine line{};
  TestProgram t(&line);
  // Digit 1 tries COM1, Enter tries the highlighted COM1 again, and digit 2 tries COM2. That makes
  // three attempts and three beeps, with the question still open.
  t.keys().Type("1\r2");
  RunUntilWaiting(t, SelectPort);
  EXPECT_EQ(line.Attempts, (std::vector<int>{1, 1, 2}));
  EXPECT_FALSE(t.p().Shell.PortPreset);
  EXPECT_EQ(t.Host.Speaker.Tones().size(), 3u);
  EXPECT_EQ(t.Text(10, 21, 40), " Select a Port with Space Bar and Enter ");
  // The refused port stays highlighted.
  EXPECT_EQ(t.AttrAt(22, 23), kHighlight);
  EXPECT_EQ(t.AttrAt(10, 23), Attr(Colour::LightGrey, Colour::Black));
}

TEST(SelectPort, ArrowsAndSpaceWrapAroundThePortList) {
  struct Case {
    int From;
    uint8_t Scan;  // 0: Space
    int To;
  };
  // With two ports, Left from 1 and Right from 2 both wrap round, and Space moves on like Right.
  // Up has no meaning in this one-row list.
  const Case cases[] = {{1, key::kLeft, 2}, {2, key::kRight, 1}, {2, 0, 1}, {1, key::kUp, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE("from " + std::to_string(c.From) + " scan " + std::to_string(c.Scan));
    PortChoiceLine line{};
    TestProgram t(&line);
    t.p().Shell.ComPort = static_cast<uint8_t>(c.From);
    if (c.Scan == 0)
      t.keys().Type(" ");
    else
      t.keys().TypeExtended(c.Scan);
    RunUntilWaiting(t, SelectPort);
    EXPECT_EQ(t.p().Shell.ComPort, c.To);
    EXPECT_EQ(t.Text(10, 23, 8), "  Com1  ");
    EXPECT_EQ(t.Text(22, 23, 8), "  Com2  ");
    // 12 * port - 2 gives column 10 for COM1 and 22 for COM2, the starts of the two labels above;
    // 3 - c.To is the other port.
    EXPECT_EQ(t.AttrAt(12 * c.To - 2, 23), kHighlight);
    EXPECT_EQ(t.AttrAt(12 * (3 - c.To) - 2, 23), Attr(Colour::LightGrey, Colour::Black));
    EXPECT_EQ(t.Text(68, 2, 5), "COM " + std::to_string(c.To));
    EXPECT_EQ(t.AttrAt(72, 2), kYellow);
    // Moving the highlight must not touch the line; only Enter or a digit tries a port.
    EXPECT_TRUE(line.Attempts.empty());
  }
}

TEST(SelectPort, APresetPortOpensWithoutAskingUnlessItFails) {
  PortChoiceLine line{2};
  TestProgram t(&line);
  t.p().Shell.ComPort = 2;
  t.p().Shell.PortPreset = true;
  SelectPort(t.p());
  EXPECT_EQ(line.OpenPort, 2);

  PortChoiceLine refusing{};
  TestProgram u(&refusing);
  u.p().Shell.ComPort = 2;
  u.p().Shell.PortPreset = true;
  RunUntilWaiting(u, SelectPort);
  // A refused preset is withdrawn, and the user is asked as if there had been none. There is no
  // beep, since no key was pressed to choose that port.
  EXPECT_FALSE(u.p().Shell.PortPreset);
  EXPECT_EQ(u.Text(10, 21, 40), " Select a Port with Space Bar and Enter ");
  EXPECT_TRUE(u.Host.Speaker.Tones().empty());
}

// The port choice leaves the message row free; a port that does not open is named there with
// the reason, so that the user sees what to mend.
TEST(SelectPort, APortThatDoesNotOpenIsNamedWithTheReasonOnTheMessageRow) {
  const std::string longPath =
      "/dev/serial/by-id/usb-Norvane_TRIMLEX8_adapter_" + std::string(40, 'x') + "-if00-port0";
  struct Case {
    OpenResult Refusal;
    std::string Shown;
  };
  // The text is the port, the path if there is one, then the reason. An escape byte in a path is
  // spelled out as the four characters \x1B. A path too long for 70 characters loses its front:
  // "COM1 ..." takes 8 and ": in use by another program" takes 27, which leaves the last 35 of the
  // path.
  const Case cases[] = {
      {{OpenFault::kNoDevice, ""}, "COM1: no device is named for it"},
      {{OpenFault::kMissing, "/dev/ttyS7"}, "COM1 /dev/ttyS7: no such device"},
      {{OpenFault::kNoAccess, "/dev/ttyUSB0"},
       "COM1 /dev/ttyUSB0: no permission to read and write it"},
      {{OpenFault::kInUse, "/dev/ttyUSB0"}, "COM1 /dev/ttyUSB0: in use by another program"},
      {{OpenFault::kNotSerial, "/dev/null"}, "COM1 /dev/null: not a serial device"},
      {{OpenFault::kOwnTerminal, "/dev/tty"}, "COM1 /dev/tty: the terminal this program runs in"},
      {{OpenFault::kUnusable, "/dev/ttyS0"}, "COM1 /dev/ttyS0: cannot be set up as a serial line"},
      {{OpenFault::kMissing, "/tmp/\x1b[2J"}, "COM1 /tmp/\\x1B[2J: no such device"},
      {{OpenFault::kInUse, longPath},
       "COM1 ..." + longPath.substr(longPath.size() - 35) + ": in use by another program"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Shown);
    PortChoiceLine line{};
    // Refusals is indexed by COM number, so 1 is COM1, the port that Enter tries first.
    line.Refusals[1] = c.Refusal;
    TestProgram t(&line);
    t.keys().Type("\r");
    RunUntilWaiting(t, SelectPort);
    // Must come before the subtraction below: sizes are unsigned, so a text longer than 71 would
    // wrap to a huge count of spaces.
    ASSERT_LE(c.Shown.size(), 70u);
    EXPECT_EQ(t.Row(22), std::string(9, ' ') + c.Shown + std::string(71 - c.Shown.size(), ' '));
    EXPECT_EQ(t.AttrAt(10, 22), kYellow);
    EXPECT_EQ(t.Text(10, 21, 40), " Select a Port with Space Bar and Enter ");
    EXPECT_EQ(t.Text(10, 23, 20), "  Com1        Com2  ");
    EXPECT_EQ(t.Host.Speaker.Tones().size(), 1u);
  }
}

TEST(SelectPort, TheReasonGivesWayToTheNextAttemptAndGoesWhenAPortOpens) {
  PortChoiceLine line{2};
  line.Refusals[1] = {OpenFault::kNotSerial, "/home/user/a/rather/long/name/of/a/plain/file"};
  TestProgram t(&line);
  Program& p = t.p();
  p.Shell.PortPreset = true;  // COM1 preset, as by /COM1 on the command line
  t.keys().Type("\r");
  t.keys().TypeExtended(key::kRight);
  t.keys().Type("\r");
  SelectPort(p);
  // The first 1 is the preset, tried before any key is read; the second is Enter on COM1 after the
  // refusal, and the 2 is the port that opens.
  EXPECT_EQ(line.Attempts, (std::vector<int>{1, 1, 2}));
  EXPECT_EQ(p.Shell.ComPort, 2);
  EXPECT_EQ(t.Row(22), std::string(80, ' '));
  EXPECT_EQ(t.Row(23), std::string(80, ' '));

  // A refusal after a longer one leaves nothing of it behind.
  PortChoiceLine neither{};
  neither.Refusals[1] = line.Refusals[1];
  neither.Refusals[2] = {OpenFault::kInUse, "/dev/ttyS1"};
  TestProgram u(&neither);
  // Each digit tries its port at once, so COM2's refusal is written straight over COM1's.
  u.keys().Type("12");
  RunUntilWaiting(u, SelectPort);
  const std::string shown = "COM2 /dev/ttyS1: in use by another program";
  EXPECT_EQ(u.Row(22), std::string(9, ' ') + shown + std::string(71 - shown.size(), ' '));
}

}  // namespace
}  // namespace trimlex
