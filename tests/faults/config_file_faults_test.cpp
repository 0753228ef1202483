// TRIMLEX9.CFG under faults: any bytes at all load into settings inside their tables, and a save
// into a folder that cannot be written is silent, damages nothing and keeps the settings.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "shell/config_record.h"
#include "shell/configuration.h"
#include "shell/menus.h"
#include "tests/support/test_program.h"

namespace trimlex::test {
namespace {

TEST(ConfigFileFaults, RandomBytesOfAnyLengthLoadIntoSettingsInRange) {
  TempCurrentDir dir;
  uint32_t seed = 12345;
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  for (int round = 0; round < 200; ++round) {
    std::string bytes(next() % 600, '\0');
    for (char& b : bytes)
      b = static_cast<char>(next());
    dir.WriteFile(std::string(kConfigFileName), bytes);
    TestProgram t;
    LoadConfiguration(t.p());
    const ShellState& s = t.p().shell;
    SCOPED_TRACE(round);
    EXPECT_TRUE(s.Config.StartPort >= 0 && s.Config.StartPort <= 2);
    EXPECT_TRUE(s.Config.StartDevice >= 0 && s.Config.StartDevice <= 20);
    EXPECT_TRUE(s.Config.StartPackage >= 0 && s.Config.StartPackage <= 2);
    EXPECT_TRUE(s.Config.ExitParams >= 0 && s.Config.ExitParams <= 12);
    EXPECT_LE(s.Config.StartHexFile.size(), 255u);
    EXPECT_TRUE(s.ComPort == 1 || s.ComPort == 2);
    EXPECT_TRUE(s.CurrentDevice >= 1 && s.CurrentDevice <= 20);
  }
}

TEST(ConfigFileFaults, SavingIntoAFolderThatCannotBeWrittenIsSilentAndDamagesNothing) {
  TempCurrentDir dir;
  ConfigRecord old;
  old.ErrorDisplayTime = 7;
  const auto oldBytes = EncodeConfigRecord(old);
  const std::string before(oldBytes.begin(), oldBytes.end());
  // A read-only tmpfs of its own where this process may mount one (root), else a folder
  // without write permission.
  const std::string folder = dir.path() + "/ro";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  const bool mounted = mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") == 0;
  dir.WriteFile("ro/" + std::string(kConfigFileName), before);
  const bool readOnly =
      mounted ? mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0
              : chmod(folder.c_str(), 0500) == 0 && access(folder.c_str(), W_OK) != 0;
  if (!readOnly) {
    if (mounted) umount2(folder.c_str(), MNT_DETACH);
    GTEST_SKIP() << "cannot make a read-only folder here";
  }
  ASSERT_EQ(chdir(folder.c_str()), 0);
  TestProgram t;
  Program& p = t.p();
  t.keys().Type("Is");  // a changed setting, then Save Configuration
  ConfigurationMenu(p);
  EXPECT_EQ(chdir(dir.path().c_str()), 0);
  EXPECT_EQ(p.windows.Depth, 0);
  EXPECT_EQ(dir.ReadFile("ro/" + std::string(kConfigFileName)), before);
  EXPECT_EQ(p.shell.Config.ErrorDisplayTime, 50) << "the changed setting stays in force";
  EXPECT_TRUE(t.host.speaker.Tones().empty());
  if (mounted) {
    umount2(folder.c_str(), MNT_DETACH);
  } else {
    chmod(folder.c_str(), 0700);
  }
}

}  // namespace
}  // namespace trimlex::test
