// TRIMLEX9.CFG under faults: any bytes at all load into settings inside their tables, and a save
// into a folder that cannot be written is silent, damages nothing and keeps the settings.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "ops/config_record.h"
#include "shell/configuration.h"
#include "shell/configuration_menu.h"
#include "tests/support/hang_guard.h"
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
    const ShellState& s = t.p().Shell;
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
  EXPECT_EQ(p.Windows.Depth, 0);
  EXPECT_EQ(dir.ReadFile("ro/" + std::string(kConfigFileName)), before);
  EXPECT_EQ(p.Shell.Config.ErrorDisplayTime, 50) << "the changed setting stays in force";
  EXPECT_TRUE(t.Host.Speaker.Tones().empty());
  if (mounted) {
    umount2(folder.c_str(), MNT_DETACH);
  } else {
    chmod(folder.c_str(), 0700);
  }
}

TEST(ConfigFileFaults, AConfigurationNameThatIsNoRegularFileGivesTheDefaultsAndStaysAtASave) {
  const HangGuard guard;  // the FIFO's open used to wait for a writer for ever
  const std::string name(kConfigFileName);
  const struct {
    const char* What;
    void (*Make)(const std::string&);
    mode_t Type;
  } cases[] = {
      {"FIFO", [](const std::string& n) { ASSERT_EQ(mkfifo(n.c_str(), 0600), 0); }, S_IFIFO},
      {"link to /dev/zero",
       [](const std::string& n) { ASSERT_EQ(symlink("/dev/zero", n.c_str()), 0); }, S_IFLNK},
      {"folder", [](const std::string& n) { ASSERT_EQ(mkdir(n.c_str(), 0700), 0); }, S_IFDIR},
  };
  for (const auto& c : cases) {
    TempCurrentDir dir;
    c.Make(name);
    TestProgram t;
    Program& p = t.p();
    LoadConfiguration(p);
    EXPECT_EQ(p.Shell.Config, ConfigRecord{}) << c.What;
    t.keys().Type("Is");  // a changed setting, then Save Configuration
    ConfigurationMenu(p);
    struct stat st {};
    ASSERT_EQ(lstat(name.c_str(), &st), 0) << c.What;
    EXPECT_EQ(st.st_mode & S_IFMT, c.Type) << c.What;
    EXPECT_EQ(p.Shell.Config.ErrorDisplayTime, 50) << c.What;
    EXPECT_TRUE(t.Host.Speaker.Tones().empty()) << c.What;
  }
}

}  // namespace
}  // namespace trimlex::test
