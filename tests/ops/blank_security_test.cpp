// Blank check, erase, the security operations and the encryption array on the wire.
#include <gtest/gtest.h>

#include "host/keys.h"
#include "ops/operations.h"
#include "tests/ops/ops_fixture.h"

namespace trimlex::test {
namespace {

TEST(BlankOrErase, NoReplyPollsSixtyOneTimesBeforeAskingTheStatus) {
  OpsSim s({.Silent = true});
  BlankOrErase(s.p());
  EXPECT_EQ(s.Wire(), R"(> " NORVANE QM310/40 BLANK" +3050ms > "LEDSTATUS")");
  EXPECT_EQ(s.p().link.LinkState, NoResponse);
  EXPECT_EQ(s.tp.Text(19, 3, 27), " No Response from TRIMLEX8 ");
}

TEST(BlankOrErase, BlankChipCompletesAndAWrittenOneShowsTheAddress) {
  OpsSim blank;
  BlankOrErase(blank.p());
  EXPECT_EQ(blank.p().link.LinkState, Complete);
  EXPECT_EQ(blank.Text(41, 24, 21), std::string(21, ' '));

  OpsSim written;
  written.LoadChip(0x0345, {0x00});
  BlankOrErase(written.p());
  EXPECT_EQ(written.p().link.LinkState, Fail);
  EXPECT_EQ(written.Text(67, 15, 5), "$0345");
}

TEST(BlankOrErase, ErasableDeviceShowsErasingThenBlankChecking) {
  OpsSim s({}, 9);
  s.p().link.LinkState = NoResponse;  // the erase goes out whatever the state
  s.LoadChip(0, {0x00});
  std::vector<std::string> seen;
  for (const int64_t at : {10'000, 495'000, 505'000})
    s.clock().Schedule(at, [&] { seen.push_back(s.Text(41, 24, 21)); });
  BlankOrErase(s.p());
  EXPECT_EQ(seen, (std::vector<std::string>{"Erasing Device       ", "Erasing Device       ",
                                            "Blank Checking Device"}));
  EXPECT_EQ(s.Count(" NORVANE QM9X400 /40 ERASE"), 1);
  EXPECT_EQ(s.p().link.LinkState, Complete);
  EXPECT_EQ(s.sim.Chip().Rom[0], 0xFF);
}

TEST(ProgramSecurity, ErasableDevicesWriteTheSecurityRecord) {
  struct Case {
    int device;
    const char* wire;
  };
  for (const Case& c : {Case{9, " NORVANE QM9X400 /40 PROGRAM  :017FFF005031 :00000001FF "},
                        Case{10, " NORVANE QM9X490/40 PROGRAM  :01BFFF0050F1 :00000001FF "}}) {
    SCOPED_TRACE(c.device);
    OpsSim s({}, c.device);
    ProgramSecurity(s.p());
    EXPECT_EQ(s.Sent().substr(0, std::string(c.wire).size()), c.wire);
    EXPECT_EQ(s.p().link.LinkState, Complete);
    EXPECT_TRUE(s.sim.Chip().Secured);
    EXPECT_EQ(s.Text(41, 24, 24), std::string(24, ' '));
  }
}

TEST(ProgramSecurity, OnlyYesConfirms) {
  OpsSim declined;
  declined.p().shell.Config.ConfirmSecurity = 1;
  declined.p().link.LinkState = Fail;
  declined.tp.keys().Type("x");
  ProgramSecurity(declined.p());
  EXPECT_EQ(declined.Sent(), "");
  EXPECT_EQ(declined.p().link.LinkState, Fail);
  EXPECT_TRUE(declined.tp.host.speaker.Tones().empty());
  EXPECT_EQ(declined.tp.Row(22), std::string(80, ' '));

  OpsSim confirmed;
  confirmed.p().shell.Config.ConfirmSecurity = 1;
  confirmed.tp.keys().Type("Y");
  ProgramSecurity(confirmed.p());
  EXPECT_EQ(confirmed.Count(" NORVANE QM310/40 SECURITY "), 1);
  EXPECT_TRUE(confirmed.sim.Chip().Secured);
  EXPECT_EQ(confirmed.p().link.LinkState, Complete);
}

TEST(SecureEncryptionArray, SendsLock) {
  OpsSim s({}, 3);
  SecureEncryptionArray(s.p());
  EXPECT_EQ(s.Count(" NORVANE QM3360/40 LOCK "), 1);
  EXPECT_TRUE(s.sim.Chip().EncryptionLocked);
  EXPECT_EQ(s.p().link.LinkState, Complete);
}

TEST(ProgramEncryptionArray, SendsTheTableAsThirtyTwoByteRecords) {
  const std::string f64(64, 'F');
  struct Case {
    int device;
    std::string wire;
  };
  const Case cases[] = {
      {1, " NORVANE QM310/40 ENCRYPT :20000000" + f64 + "00:00000001FF"},
      {3, " NORVANE QM3360/40 ENCRYPT :20000000" + f64 + "00:20002000" + f64 + "E0:00000001FF"},
      {8, " NORVANE QM3360/40 ENCRYPT :20000000" + f64 + "00:20002000" + f64 + "E0:00000001FF"},
      {16, " NORVANE QM3360/40 ENCRYPT :20000000" + f64 + "00:20002000" + f64 + "E0:00000001FF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    OpsSim s({}, c.device);
    ProgramEncryptionArray(s.p());
    EXPECT_EQ(s.Sent().substr(0, c.wire.size()), c.wire);
    EXPECT_EQ(s.p().link.LinkState, Complete);
    EXPECT_EQ(s.Text(17, 21, 35), std::string(35, ' '));
  }
}

TEST(ProgramEncryptionArray, WaitsAndChecksumsAsTheFirmwareNeeds) {
  OpsSim s({}, 3);
  for (int i = 0; i < 64; ++i)
    s.p().buf.EncryptionBuffer[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  ProgramEncryptionArray(s.p());
  const std::string wire = s.Wire(40);
  EXPECT_NE(wire.find(R"( ENCRYPT " +1000ms > ":20000000000102030405060708090A0B0C0D0E0F)"
                      R"(101112131415161718191A1B1C1D1E1FF0" +150ms > ":20002000202122)"),
            std::string::npos)
      << wire;
  EXPECT_NE(wire.find(R"(3E3FD0" +50ms > ":00000001FF" +1000ms > "LEDSTATUS")"), std::string::npos)
      << wire;
  EXPECT_EQ(s.sim.Chip().Encryption[63], 63);
  EXPECT_EQ(s.sim.Chip().EncryptionMask, 0x3F);
}

TEST(EncryptionSecurityMenu, RefusesAnEmptyTableAndStays) {
  OpsSim s;
  s.p().shell.Config.ErrorDisplayTime = 0;
  s.tp.keys().TypeExtended(key::kF1);
  s.tp.keys().Type(" ");  // ends the error pause
  s.tp.keys().TypeExtended(key::kF10);
  EncryptionSecurityMenu(s.p());
  EXPECT_EQ(s.Sent(), "");
  EXPECT_EQ(s.tp.Row(23).substr(0, 63),
            " F1.Prog. Encrypt  F2.Secure Encrypt   F3.Secure ROM   F10.Quit");
  EXPECT_EQ(s.Text(17, 21, 28), std::string(28, ' '));
}

TEST(EncryptionSecurityMenu, FunctionKeysRunTheirOperation) {
  struct Case {
    uint8_t scan;
    const char* word;
  };
  for (const Case& c :
       {Case{key::kF1, " ENCRYPT "}, Case{key::kF2, " LOCK "}, Case{key::kF3, " SECURITY "}}) {
    SCOPED_TRACE(c.word);
    OpsSim s;
    s.p().buf.EncBufferEmpty = false;
    s.tp.keys().TypeExtended(c.scan);
    EncryptionSecurityMenu(s.p());
    EXPECT_EQ(s.Count(c.word), 1);
    EXPECT_EQ(s.p().link.LinkState, Complete);
  }
}

}  // namespace
}  // namespace trimlex::test
