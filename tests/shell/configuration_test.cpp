/*
 * Checks how start-up turns the configuration file into the program's state. Each test may first
 * write an encoded record into a temporary folder, then loads it and reads the presets, which tell
 * whether a choice is already made or must still be asked for.
 */
#include "shell/configuration.h"

#include <gtest/gtest.h>

#include <string>

#include "ops/config_record.h"
#include "tests/support/test_program.h"
#include "ui/error_pause.h"

namespace trimlex {
namespace {

using test::TempCurrentDir;
using test::TestProgram;

// Dir is declared before T, so the temporary folder is set up before the program is built and
// outlives it.
struct LoadTest : ::testing::Test {
  TempCurrentDir Dir;
  TestProgram T;
  void WriteConfig(const ConfigRecord& r) {
    const auto b = EncodeConfigRecord(r);
    Dir.WriteFile("TRIMLEX9.CFG", std::string(b.begin(), b.end()));
  }
};

TEST_F(LoadTest, NoFileGivesTheDefaultsAndAsksEverything) {
  LoadConfiguration(T.p());
  const Program& p = T.p();
  EXPECT_EQ(p.Shell.Config, ConfigRecord{});
  EXPECT_FALSE(p.Shell.PortPreset || p.Shell.DevicePreset || p.Shell.PackagePreset ||
               p.Shell.HexFilePreset);
  EXPECT_EQ(p.Buf.ContentsText, " ***** EMPTY ***** ");
  EXPECT_EQ(p.Buf.ChecksumText, "----");
  EXPECT_TRUE(p.Link.ProgrammerPresent);
  EXPECT_EQ(p.Link.LinkState, Link::NoResponse);
  EXPECT_FALSE(T.screen().CursorVisible());
}

TEST_F(LoadTest, PresetsFromTheRecord) {
  // The start file has to exist for its preset to be taken; with the name alone the chooser would
  // still ask.
  Dir.WriteFile("A.HEX", ":00000001FF\r\n");
  ConfigRecord r;
  r.StartPort = 2;
  r.StartDevice = 3;
  r.StartPackage = 2;
  r.StartHexFile = "A.HEX";
  WriteConfig(r);
  LoadConfiguration(T.p());
  const ShellState& s = T.p().Shell;
  EXPECT_EQ(s.ComPort, 2);
  EXPECT_EQ(s.CurrentDevice, 3);
  EXPECT_TRUE(s.PortPreset && s.DevicePreset && s.PackagePreset && s.PlccPackage);
  EXPECT_TRUE(s.HexFilePreset);
  EXPECT_EQ(s.HexFileName, "A.HEX");
}

TEST_F(LoadTest, AdaptorAndErasableDevicesOverrideThePackageAndEncryption) {
  ConfigRecord r;
  // Device 10 overrules both settings: package 2, which gives PLCC for device 3 above, counts as
  // chosen but not as PLCC, and encryption is switched off.
  r.StartDevice = 10;
  r.StartPackage = 2;
  r.EncryptionEnabled = 1;
  WriteConfig(r);
  LoadConfiguration(T.p());
  const ShellState& s = T.p().Shell;
  EXPECT_TRUE(s.PackagePreset);
  EXPECT_FALSE(s.PlccPackage);
  EXPECT_EQ(s.Config.EncryptionEnabled, 0);
}

TEST_F(LoadTest, AMissingStartFileLeavesTheChooserToAsk) {
  ConfigRecord r;
  r.StartHexFile = "GONE.HEX";
  WriteConfig(r);
  LoadConfiguration(T.p());
  EXPECT_FALSE(T.p().Shell.HexFilePreset);
  EXPECT_EQ(T.p().Shell.HexFileName, "");
}

TEST_F(LoadTest, ANegativeErrorDisplayTimeStillPausesAfterAnError) {
  ConfigRecord r;
  r.ErrorDisplayTime = -1;
  WriteConfig(r);
  LoadConfiguration(T.p());
  const int64_t start = T.Host.Clock.NowUs();
  EXPECT_EQ(ErrorPause(T.p().Ui), 0);  // no key: the pause runs out
  // The clock is virtual, so the wait is exact: 26 * 180'000 us is 4.68 s, where a negative time
  // taken literally could end the pause at once.
  EXPECT_EQ(T.Host.Clock.NowUs() - start, 26 * 180'000);
}

}  // namespace
}  // namespace trimlex
