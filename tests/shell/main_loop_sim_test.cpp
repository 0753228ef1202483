// The main loop against the simulated programmer: help keys, the firmware guard, a programmer
// reset while the menu waits, and the start-up questions.

#include <gtest/gtest.h>

#include "host/keys.h"
#include "shell/main_loop.h"
#include "tests/support/sim_program.h"
#include "ui/colours.h"

namespace trimlex {
namespace {

using test::SimProgram;
using test::TempCurrentDir;

// Gives each test its own empty current directory, where Preset can leave a configuration file for
// the program to find. A test calls Preset first, then creates the SimProgram, queues keys and
// callbacks, and calls Run. A WhenAsked callback fires when the program asks for the key queued
// after it, so it sees the screen that the earlier keys led to.
struct MainWithSim : ::testing::Test {
  TempCurrentDir Dir;

  // A configuration that presets port 1, the given device and the 40-pin package.
  void Preset(int device) {
    ConfigRecord r;
    r.StartPort = 1;
    r.StartDevice = static_cast<int16_t>(device);
    r.StartPackage = 1;
    const auto bytes = EncodeConfigRecord(r);
    Dir.WriteFile("TRIMLEX9.CFG", std::string(bytes.begin(), bytes.end()));
  }

  // Returns when the key script runs out, leaving the screen and the wire as they were at that
  // moment. A normal exit of Main is accepted too, so a test has to prove by its own checks how
  // far the program came.
  static void Run(SimProgram& s) {
    try {
      Main(s.p());
    } catch (const ScriptExhausted&) {
    }
  }
  static std::string Text(SimProgram& s, int x, int y, int n) {
    return TextAt(s.Tp.Host.Screen, x, y, n);
  }
  // The search resumes one character after each match, so overlapping matches count: "aa" is found
  // twice in "aaa".
  static size_t Count(const std::string& wire, const std::string& what) {
    size_t n = 0;
    for (size_t at = wire.find(what); at != std::string::npos; at = wire.find(what, at + 1))
      ++n;
    return n;
  }
};

TEST_F(MainWithSim, StartUpShowsTheLampTestThenCompleteAndTheMenu) {
  Preset(1);
  SimProgram s({}, false);
  s.Tp.keys().Type("\r");  // no start-up file
  Run(s);
  EXPECT_EQ(Text(s, 49, 13, 3), "███");
  EXPECT_EQ(Text(s, 54, 13, 8), "COMPLETE");
  EXPECT_EQ(Text(s, 2, 21, 8), "F1.Blank");
  EXPECT_EQ(Text(s, 56, 23, 8), "F10.Quit");
  EXPECT_EQ(s.p().Link.LinkState, Link::Complete);
  const std::string wire = s.Wire();
  // Position 0 means that these words open the traffic, with nothing sent before them; the
  // firmware query may come anywhere.
  EXPECT_EQ(wire.find(R"(> " RELEASEFAIL " +150ms > "TERM READY")"), 0u) << wire;
  EXPECT_NE(wire.find(R"(> " FIRMWARE")"), std::string::npos) << wire;
}

TEST_F(MainWithSim, TheKeyThatClosesAnAltHelpTopicNeverActs) {
  Preset(1);
  SimProgram s({}, false);
  s.Tp.keys().Type("\r");
  std::string helpShown;
  s.Tp.keys().TypeExtended(key::kAltF1 + 1);  // Alt+F2: help on programming
  // Runs while the help waits for its closing key, the only time the topic is on the screen.
  s.Tp.keys().WhenAsked([&] { helpShown = Text(s, 3, 3, 7); });
  s.Tp.keys().TypeExtended(key::kF2);  // closes the help
  Run(s);
  EXPECT_EQ(helpShown, "PROGRAM");
  // If F2 had also acted as a menu key, its question would stand in row 22 or the command would be
  // on the wire.
  EXPECT_EQ(s.Wire().find(" PROGRAM "), std::string::npos);
  EXPECT_EQ(Text(s, 25, 22, 14), std::string(14, ' '));  // no "Are you sure ?"
}

TEST_F(MainWithSim, HelpTopicsOfTheMainMenuFollowDeviceAndEncryption) {
  struct Case {
    int Device;
    bool Encryption;
    uint8_t Scan;
    const char* FirstLine;  // of the topic, at the top of the help window
  };
  const Case cases[] = {
      {1, false, key::kAltF1, "BLANK "},       {10, false, key::kAltF1, "ERASE"},
      {1, false, key::kAltF1 + 3, "SECURITY"}, {10, false, key::kAltF1 + 3, "SECURITY"},
      {1, true, key::kAltF1 + 1, "PROGRAM"},   {1, true, key::kAltF1 + 7, "BUFFER"},
      {1, false, key::kAltF1 + 9, "QUIT"},     {1, false, key::kAltF1 + 8, "SET UP"},
  };
  for (const Case& c : cases) {
    Preset(c.Device);
    SimProgram s({}, false);
    s.Tp.keys().Type("\r");
    if (c.Encryption) {
      // Set only once the menu waits, because start-up loads the configuration from the file that
      // Preset wrote.
      s.Tp.keys().WhenAsked([&] { s.p().Shell.Config.EncryptionEnabled = 1; });
    }
    std::string shown;
    std::string third;
    s.Tp.keys().TypeExtended(c.Scan);
    s.Tp.keys().WhenAsked([&] {
      // Reads just as many columns as the expected text has, so this compares the start of the
      // line.
      shown = Text(s, 3, 3, static_cast<int>(std::string(c.FirstLine).size()));
      third = Text(s, 3, 5, 45);
    });
    s.Tp.keys().Type("x");
    Run(s);
    EXPECT_EQ(shown, c.FirstLine) << c.Device << " " << int{c.Scan};
    // The F4 topic begins with "SECURITY" for devices 1 and 10 alike, so only its third line shows
    // that device 10 got its own text.
    if (c.Device == 10 && c.Scan == key::kAltF1 + 3) {
      EXPECT_NE(third.find("Security byte"), std::string::npos) << third;
    }
  }
}

TEST_F(MainWithSim, FirmwareTooOldLeadsToTheQuitPromptAndAnotherDevice) {
  Preset(17);  // needs "Rev 6.3"
  SimProgram s({.FirmwareRevision = "Rev 6.2"}, false);
  s.Tp.keys().Type("\r");
  std::string screenLine;
  std::string prompt;
  s.Tp.keys().WhenAsked([&] { screenLine = Text(s, 10, 17, 60); });
  s.Tp.keys().TypeKey(key::kEsc);  // closes the firmware screen
  s.Tp.keys().WhenAsked([&] { prompt = Text(s, 24, 3, 18); });
  s.Tp.keys().Type("n");                 // stay: the device question follows
  // The cursor moves over the list as laid out on the screen, not by device number: one step left
  // leads from 17 to 11.
  s.Tp.keys().TypeExtended(key::kLeft);  // from QM310TS to QM310TR
  s.Tp.keys().Type("\r\r");              // device, then package
  Run(s);
  EXPECT_EQ(screenLine.substr(0, 33), "   required is firmware Rev 6.3. ");
  EXPECT_EQ(prompt, " Exit to DOS Y/N  ");
  EXPECT_EQ(s.p().Shell.CurrentDevice, 11);
  EXPECT_EQ(s.p().Link.LinkState, Link::Complete);
}

TEST_F(MainWithSim, AProgrammerResetWhileTheMenuWaitsRepeatsTheHandshake) {
  Preset(1);
  SimProgram s({}, false);
  s.Tp.keys().Type("\r");
  s.Tp.keys().WhenAsked([&] {
    // Delayed by 1 ms so that the reset arrives while the program is already waiting for a key,
    // not before the wait begins.
    s.clock().Schedule(s.NowUs() + 1000, [&] {
      s.Sim.AnnounceReset(s.NowUs());
      s.Line.Poke();
    });
  });
  Run(s);
  const std::string wire = s.Wire();
  // One from start-up and one from the repeated handshake.
  EXPECT_EQ(Count(wire, "TERM READY"), 2u) << wire;
  // The wire dump spells control characters as escapes, so this looks for literal backslashes. The
  // searches below start from here, because start-up has already sent the same words once.
  const size_t reset = wire.find("RESET\\r\\n");
  ASSERT_NE(reset, std::string::npos) << wire;
  EXPECT_NE(wire.find("TERM READY", reset), std::string::npos);
  EXPECT_NE(wire.find(" FIRMWARE", reset), std::string::npos);
  EXPECT_EQ(s.p().Link.LinkState, Link::Complete);
}

TEST_F(MainWithSim, WithoutConfigurationStartUpAsksPortDeviceAndPackageThenAFile) {
  SimProgram s({}, false);
  std::string portPrompt, devicePrompt, packagePrompt, filePrompt;
  // Each callback is queued before the Enter that answers its question, so it reads the prompt
  // while it is still shown.
  s.Tp.keys().WhenAsked([&] { portPrompt = Text(s, 10, 21, 40); });
  s.Tp.keys().Type("\r");
  s.Tp.keys().WhenAsked([&] { devicePrompt = Text(s, 16, 21, 44); });
  s.Tp.keys().Type("\r");
  s.Tp.keys().WhenAsked([&] { packagePrompt = Text(s, 10, 21, 43); });
  s.Tp.keys().Type("\r");
  s.Tp.keys().WhenAsked([&] { filePrompt = Text(s, 1, 22, 18); });
  s.Tp.keys().Type("\r");
  Run(s);
  EXPECT_EQ(portPrompt, " Select a Port with Space Bar and Enter ");
  EXPECT_EQ(devicePrompt, " Select a Device with Cursor Keys and Enter ");
  EXPECT_EQ(packagePrompt, " Select a Package with Space Bar and Enter ");
  EXPECT_EQ(filePrompt, " Enter File Name :");
  EXPECT_EQ(s.p().Shell.Config.EncryptionEnabled, 0);
  EXPECT_EQ(s.p().Link.LinkState, Link::Complete);
}

TEST_F(MainWithSim, HelpInTheErrorPauseOfAFileReadLeavesTheStatusLineTrue) {
  // A good file on the command line, then F6 and a file without an end record: the read runs
  // while the chooser's list is open, and "?" in the error pause opens help over it.
  Dir.WriteFile("A.HEX", ":0400000012345678E8\r\n:00000001FF\r\n");
  // The data record itself is sound: 04+12+34+56+78 is 118 hex, and its low byte 18 plus the
  // checksum E8 gives 00. Only the missing end record can stop the read.
  Dir.WriteFile("B.HEX", ":0400000012345678E8\r\n");
  SimProgram s({}, false);
  s.p().Shell.Arguments = {"/COM1", "QM310", "40PIN", "A.HEX"};
  std::string before, title, message;
  // Taken before F6, to prove that A.HEX was loaded and that the empty buffer at the end comes
  // from the failed read.
  s.Tp.keys().WhenAsked([&] { before = Text(s, 1, 25, 80); });
  s.Tp.keys().TypeExtended(key::kF6);
  s.Tp.keys().Type("B");
  // The error pause is timed, so "?" has to arrive by the clock. It is set for 300 ms after the
  // program asks for the Enter, when the read has failed and the pause is running.
  s.Tp.keys().WhenAsked([&] { s.Tp.keys().PressAt(s.NowUs() + 300'000, '?'); });
  s.Tp.keys().Type("\r");
  s.Tp.keys().WhenAsked([&] {
    title = Text(s, 21, 2, 6);
    message = Text(s, 16, 23, 30);
  });
  s.Tp.keys().Type("x");  // closes the help
  Run(s);
  EXPECT_NE(before.find("A.HEX"), std::string::npos) << before;
  EXPECT_EQ(title, " Help ");
  EXPECT_EQ(message, "  No Terminator Record Found  ");
  EXPECT_FALSE(s.p().Buf.BufferHasData);
  std::string status =
      " Buffer Contains :" + std::string(26, ' ') + "CheckSum :" + std::string(26, ' ');
  // Index 19 is column 20. Both replacements are as long as what they replace, so the line stays
  // 18+26+10+26 = 80 characters.
  status.replace(19, 19, " ***** EMPTY ***** ");
  status.replace(55, 4, "----");
  EXPECT_EQ(Text(s, 1, 25, 80), status);
}

}  // namespace
}  // namespace trimlex
