// Released jobs: signing keys made once and kept from others, a sealed key that opens only with
// its passphrase, what `job check` says of every way a released job can be broken, and the rule
// a trust folder must keep before a bench trusts its keys.

#include "batch/job_signature.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "batch/job_commands.h"
#include "batch/key_commands.h"
#include "devices/device_table.h"
#include "log/record_fields.h"
#include "tests/support/test_program.h"

namespace trimlex {
namespace {

namespace fs = std::filesystem;

constexpr char kImage[] =
    ":200000000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F20D0\r\n"
    ":00000001FF\r\n";

struct Said {
  int Code = 0;
  std::string Out, Err;
};

// Runs `command` with its standard output and error captured.
template <typename Command>
Said Captured(Command command) {
  // Both captures start before the command and end after it. googletest allows one capture of a
  // stream at a time, so a command run through here must not call Captured itself.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  Said s;
  s.Code = command();
  s.Out = testing::internal::GetCapturedStdout();
  s.Err = testing::internal::GetCapturedStderr();
  return s;
}

// The mask drops the file type and keeps the permissions with the set-id and sticky bits, so a
// mode can be compared exactly. If stat fails, the zeroed structure gives 0 besides the recorded
// failure.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// A plain key has no passphrase, so neither making it nor signing with it needs a terminal.
Said MakeKey(const std::string& name) {
  return Captured([&] { return batch::NewKey(name, batch::KeepSecret::Plain); });
}

TEST(SigningKeys, AKeyIsMadeOnceIntoAFolderOnlyItsOwnerWrites) {
  test::TempCurrentDir dir;
  const Said made = MakeKey("alice");
  ASSERT_EQ(made.Code, 0) << made.Err;
  EXPECT_EQ(ModeOf("alice.key"), 0600u);
  // Anyone may read the public half; only the write bits of group and others must be clear.
  EXPECT_EQ(ModeOf("alice.pub") & 0022u, 0u);
  const std::optional<batch::PublicKey> pub = batch::ReadPublicKeyFile("alice.pub");
  ASSERT_TRUE(pub);
  EXPECT_NE(made.Out.find(batch::Fingerprint(pub->Bytes)), std::string::npos) << made.Out;
  const std::string key = dir.ReadFile("alice.key");

  const Said again = MakeKey("alice");
  EXPECT_EQ(again.Code, 3);
  EXPECT_NE(again.Err.find("alice.key exists"), std::string::npos) << again.Err;
  EXPECT_EQ(dir.ReadFile("alice.key"), key) << "an existing key is never overwritten";

  // A link where the key would go is a file that exists: never followed, never replaced.
  fs::create_symlink("elsewhere", "bob.key");
  // The link points to nothing, so an open that followed it would create its target. The missing
  // target shows that nothing was written through the link.
  EXPECT_EQ(MakeKey("bob").Code, 3);
  EXPECT_FALSE(fs::exists("elsewhere"));

  fs::create_directory("shared");
  // 0770 shows that write access for the group alone is enough to refuse. chmod sets the mode
  // exactly, whereas the mode of a newly made folder depends on the umask.
  for (const mode_t loose : {0777, 0770}) {
    chmod("shared", loose);
    const Said refused = MakeKey("shared/carol");
    EXPECT_EQ(refused.Code, 3) << std::oct << loose;
    EXPECT_NE(refused.Err.find("writable by group or others"), std::string::npos) << refused.Err;
    EXPECT_FALSE(fs::exists("shared/carol.key"));
    EXPECT_FALSE(fs::exists("shared/carol.pub"));
  }

  // A secret key that others may read is not used.
  chmod("alice.key", 0640);
  // The result is reduced to 0 or 3 because Captured expects a command that returns a status.
  const Said loose = Captured([] { return batch::ReadSecretKeyFile("alice.key") ? 0 : 3; });
  EXPECT_EQ(loose.Code, 3);
  EXPECT_NE(loose.Err.find("mode 0600"), std::string::npos) << loose.Err;
}

TEST(SigningKeys, ASealedKeyOpensOnlyWithItsPassphraseAndKeepsNoSeedInTheOpen) {
  const std::unique_ptr<batch::SecretKey> key = batch::SecretKey::Make("alice");
  ASSERT_TRUE(key);
  const std::string plain = key->FileText("");
  const std::string sealed = key->FileText("correct horse");
  EXPECT_EQ(batch::KeyFileKind(plain), "secret key, plain");
  EXPECT_EQ(batch::KeyFileKind(sealed), "secret key under a passphrase");
  // The plain file's seed is nowhere in the sealed one.
  const std::string seed = plain.substr(plain.rfind(' ') + 1);
  // The last character of the piece is left out so that a match does not depend on how the seed's
  // line ends.
  EXPECT_EQ(sealed.find(seed.substr(0, seed.size() - 1)), std::string::npos);

  // The passphrase reaches the key through a callback, as a prompt would supply it; nullopt stands
  // for no passphrase to be had.
  const auto open = [&](const std::string& text, std::optional<std::string> passphrase,
                        std::string& problem) {
    return batch::SecretKey::FromFileText(
        text, [&] { return passphrase; }, problem);
  };
  std::string problem;
  // The plain text must open although the callback has nothing to give, the sealed one with its
  // passphrase.
  for (const auto& [text, passphrase] :
       {std::pair{plain, std::optional<std::string>()}, {sealed, "correct horse"}}) {
    const std::unique_ptr<batch::SecretKey> opened = open(text, passphrase, problem);
    ASSERT_TRUE(opened) << problem;
    EXPECT_EQ(opened->Public().Bytes, key->Public().Bytes);
    // Ed25519 signatures are deterministic, so equal signatures over the same text show that the
    // same secret key was recovered.
    EXPECT_EQ(opened->Sign("job"), key->Sign("job"));
  }
  EXPECT_FALSE(open(sealed, "wrong horse", problem));
  EXPECT_EQ(problem, "the passphrase does not open the key");
  EXPECT_FALSE(open(sealed, std::nullopt, problem));
  EXPECT_NE(problem.find("asked on a terminal only"), std::string::npos) << problem;
  // A public line that is not the seed's is refused, not signed with.
  const std::unique_ptr<batch::SecretKey> other = batch::SecretKey::Make("bob");
  // Bob's public key is spliced in ahead of alice's seed line, so each line is well formed and
  // only their agreement is broken.
  const std::string swapped = plain.substr(0, plain.find("public ")) + "public " +
                              batch::KeyText(other->Public().Bytes) +
                              plain.substr(plain.find("\nseed "));
  EXPECT_FALSE(open(swapped, std::nullopt, problem));
}

// A sound job of lot L1 in the current folder, signed by alice, with bob's key beside it.
class SignedJob : public ::testing::Test {
 protected:
  // The job and the keys must exist before Sign, and job_ and sig_ are read last, as the intact
  // originals that the tests restore or edit. A fatal failure here keeps the test body from
  // running.
  void SetUp() override {
    dir_.WriteFile("A.HEX", kImage);
    batch::Job job;
    job.Name = "Door controller";
    job.Lot = "L1";
    job.Count = 3;
    job.Device = DeviceNumberOf("QM310");
    job.Image = "A.HEX";
    ASSERT_EQ(Captured([&] { return batch::NewJob("LOT.toml", job, false); }).Code, 0);
    ASSERT_EQ(MakeKey("alice").Code, 0);
    ASSERT_EQ(MakeKey("bob").Code, 0);
    ASSERT_EQ(Sign("alice.key").Code, 0);
    job_ = dir_.ReadFile("LOT.toml");
    sig_ = dir_.ReadFile("LOT.toml.sig");
  }

  // Signing again replaces the signature beside the job; the case signed with bob's key relies on
  // that.
  static Said Sign(const std::string& key) {
    return Captured([&] { return batch::SignJob("LOT.toml", key); });
  }
  static Said Check(const std::string& trust) {
    return Captured([&] { return batch::CheckJob("LOT.toml", trust); });
  }

  test::TempCurrentDir dir_;
  std::string job_, sig_;
};

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST_F(SignedJob, TheCheckRefusesEveryWayAReleasedJobCanBeBroken) {
  // 11 is the length of the newline, the word and its space, so these are the first 8 characters
  // of the signature itself. A case overwrites them with as many As, which keeps the file
  // readable: the refusal is for a signature that does not match, not for a malformed line.
  const std::string signature = sig_.substr(sig_.find("\nsignature ") + 11, 8);
  // Changing the first digit of the time from 2 to 1 breaks the signature, so the time is signed
  // along with the job. The image case edits data but leaves its record's checksum as it was, and
  // only the start of its message is fixed.
  struct Case {
    const char* What;
    std::function<void()> Break;
    int Code;
    std::string Said;  // the start of the one line it says
  } cases[] = {
      {"sound", [] {}, 0, "LOT.toml: lot L1 of 3 QM310 from A.HEX: sound, signed by ed25519:"},
      {"one byte of the job edited",
       [&] { dir_.WriteFile("LOT.toml", Replaced(job_, "count = 3", "count = 4")); }, 3,
       "LOT.toml: changed since ed25519:"},
      {"its image changed", [&] { dir_.WriteFile("A.HEX", Replaced(kImage, "0102", "0202")); }, 3,
       "LOT.toml:"},
      {"its signature removed", [] { fs::remove("LOT.toml.sig"); }, 3,
       "LOT.toml: not signed: this bench runs released jobs only"},
      {"signed by a key not trusted", [] { Sign("bob.key"); }, 3, "LOT.toml: signed by ed25519:"},
      {"the signature altered",
       [&] { dir_.WriteFile("LOT.toml.sig", Replaced(sig_, signature, "AAAAAAAA")); }, 3,
       "LOT.toml.sig: the signature does not match"},
      {"the signed time altered",
       [&] { dir_.WriteFile("LOT.toml.sig", Replaced(sig_, "\ntime 2", "\ntime 1")); }, 3,
       "LOT.toml.sig: the signature does not match"},
      {"another key put in",
       [&] {
         // The 52 characters from bob's ed25519: onward are laid over the 52 that follow the key
         // word in the signature file. The fingerprint there is still that of alice's key, so the
         // two disagree and this is reported in place of a failed signature.
         const std::string bob = dir_.ReadFile("bob.pub");
         const std::string key = bob.substr(bob.find("ed25519:"), 52);
         dir_.WriteFile("LOT.toml.sig",
                        Replaced(sig_, sig_.substr(sig_.find("\nkey ") + 5, 52), key));
       },
       3, "LOT.toml.sig: line 2: the fingerprint is not that of the key"},
      {"not a signature file", [&] { dir_.WriteFile("LOT.toml.sig", "signed\n"); }, 3,
       "LOT.toml.sig: line 1: not a job signature"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // A case damages files on disk, so all three are put back first; otherwise the damage would
    // carry into the next case.
    dir_.WriteFile("LOT.toml", job_);
    dir_.WriteFile("LOT.toml.sig", sig_);
    dir_.WriteFile("A.HEX", kImage);
    c.Break();
    const Said s = Check("alice.pub");
    EXPECT_EQ(s.Code, c.Code) << s.Err;
    // A sound job is reported on standard output, a refusal on standard error.
    const std::string& said = c.Code == 0 ? s.Out : s.Err;
    EXPECT_TRUE(said.starts_with(c.Said)) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  }
}

TEST_F(SignedJob, ABenchThatTrustsNobodyRunsAnyJobWhoseSignatureHolds) {
  // With no key file named, the check goes by this machine's trust folder, so the answers below
  // hold only where there is none.
  if (fs::exists(batch::TrustFolder()))
    GTEST_SKIP() << batch::TrustFolder() << " is there: this bench trusts its keys";
  const Said valid = Check("");
  EXPECT_EQ(valid.Code, 0) << valid.Err;
  EXPECT_NE(valid.Out.find("valid, by a key not trusted here"), std::string::npos) << valid.Out;
  fs::remove("LOT.toml.sig");
  const Said unsigned_ = Check("");
  EXPECT_EQ(unsigned_.Code, 0) << unsigned_.Err;
  EXPECT_NE(unsigned_.Out.find("sound, not signed"), std::string::npos) << unsigned_.Out;
  dir_.WriteFile("LOT.toml.sig", sig_);
  // The added line is a TOML comment and changes no value of the job, but the signature covers the
  // text as it stands.
  dir_.WriteFile("LOT.toml", job_ + "# edited\n");
  EXPECT_EQ(Check("").Code, 3) << "a signature that does not hold is refused on any bench";
}

// A fresh folder whose parents belong to root and only root writes: beside the test program.
std::string FolderBesideTheTests(const std::string& name) {
  // The process id keeps two test runs at once from sharing the folder. /proc/self/exe ties this
  // helper to Linux.
  const fs::path folder =
      fs::read_symlink("/proc/self/exe").parent_path() / (name + "." + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directory(folder);
  // A new folder's mode is cut down by the umask, and a umask of 002 would leave it writable by
  // group, so the mode is set outright.
  chmod(folder.c_str(), 0755);
  return folder.string();
}

TEST(TrustFolder, ABenchTrustsTheKeysOfAFolderThatKeepsTheRuleAndNamesOneThatBreaksIt) {
  if (geteuid() != 0) GTEST_SKIP() << "the trust folder's rule needs files owned by root";
  test::TempCurrentDir keys;
  ASSERT_EQ(MakeKey("alice").Code, 0);
  const std::string folder = FolderBesideTheTests("trust");
  const std::string key = folder + "/alice.pub";
  // The cases delete, link, chmod and chown what is here, so the folder is rebuilt for each of
  // them. The copy takes over the mode of its source, hence the explicit 0644.
  const auto fresh = [&] {
    fs::remove_all(folder);
    fs::create_directory(folder);
    chmod(folder.c_str(), 0755);
    fs::copy_file("alice.pub", key);
    chmod(key.c_str(), 0644);
  };
  struct Case {
    const char* What;
    std::function<void()> Break;
    std::string Named;  // the path the problem names; empty when the folder is sound
    size_t Keys;
  } cases[] = {
      {"sound", [] {}, "", 1},
      {"not there", [&] { fs::remove_all(folder); }, "", 0},
      {"a note beside the keys", [&] { std::ofstream(folder + "/README") << "keys"; }, "", 1},
      {"the folder writable by group", [&] { chmod(folder.c_str(), 0775); }, folder + ":", 0},
      {"a key writable by others", [&] { chmod(key.c_str(), 0646); }, key + ":", 0},
      {"a key of another owner", [&] { ASSERT_EQ(chown(key.c_str(), 1, 0), 0); }, key + ":", 0},
      {"a key that is a link",
       [&] {
         // create_symlink fails on a name that exists, so the copy goes first. The target is
         // absolute because a relative one would be looked up from the trust folder. It is a good
         // key, so the refusal is for the link alone.
         fs::remove(key);
         fs::create_symlink(fs::absolute("alice.pub"), key);
       },
       key + ": it is a symbolic link", 0},
      {"a key that is no key", [&] { std::ofstream(key) << "alice\n"; }, key + ": not a public", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    fresh();
    c.Break();
    const batch::Trust trust = batch::LoadTrust(folder);
    // A folder with a problem yields no keys at all, while a folder that is absent yields none
    // without being a problem.
    EXPECT_EQ(trust.Keys.size(), c.Keys);
    if (c.Named.empty()) {
      EXPECT_EQ(trust.Problem, "");
    } else {
      // The colon after the path tells a complaint about the folder from one about the key in it,
      // whose path begins with the folder's.
      EXPECT_NE(trust.Problem.find("trust folder: " + c.Named), std::string::npos) << trust.Problem;
    }
  }
  // This folder lies beside the test program, outside the temporary one, so it has to be removed
  // here.
  fs::remove_all(folder);
  // A parent that others may write (the temporary folder) breaks the rule too.
  const batch::Trust underTmp = batch::LoadTrust(keys.path());
  EXPECT_NE(underTmp.Problem.find("writable by group or others"), std::string::npos)
      << underTmp.Problem;
}

}  // namespace
}  // namespace trimlex
