// Blank check, erase, the security operations and the encryption array on the wire.
#include <gtest/gtest.h>

#include "host/keys.h"
#include "ops/blank_security.h"
#include "ops/encryption_array.h"
#include "shell/encryption_security_menu.h"
#include "tests/ops/ops_fixture.h"

namespace trimlex::test {
namespace {

// The silent peer answers neither the command nor LEDSTATUS. Sixty-one polls filling 3050 ms come
// to 50 ms each, and the status query still goes out once before the state becomes NoResponse.
TEST(BlankOrErase, NoReplyPollsSixtyOneTimesBeforeAskingTheStatus) {
  OpsSim s({.Silent = true});
  BlankOrErase(s.p().Ops());
  EXPECT_EQ(s.Wire(), R"(> " NORVANE QM310/40 BLANK" +3050ms > "LEDSTATUS")");
  EXPECT_EQ(s.p().Link.LinkState, Link::NoResponse);
  EXPECT_EQ(s.Tp.Text(19, 3, 27), " No Response from TRIMLEX8 ");
}

TEST(BlankOrErase, BlankChipCompletesAndAWrittenOneShowsTheAddress) {
  OpsSim blank;
  BlankOrErase(blank.p().Ops());
  EXPECT_EQ(blank.p().Link.LinkState, Link::Complete);
  // These 21 cells hold the progress message while the check runs, so blanks show that it was
  // wiped on the way out.
  EXPECT_EQ(blank.Text(41, 24, 21), std::string(21, ' '));

  OpsSim written;
  // One byte other than 0xFF is enough to fail the check, and its address comes back as "$0345".
  written.LoadChip(0x0345, {0x00});
  BlankOrErase(written.p().Ops());
  EXPECT_EQ(written.p().Link.LinkState, Link::Fail);
  EXPECT_EQ(written.Text(67, 15, 5), "$0345");
}

TEST(BlankOrErase, ErasableDeviceShowsErasingThenBlankChecking) {
  OpsSim s({}, 9);
  s.p().Link.LinkState = Link::NoResponse;  // the erase goes out whatever the state
  s.LoadChip(0, {0x00});
  std::vector<std::string> seen;
  // The samples run on the virtual clock while the operation waits. Those at 495 ms and 505 ms
  // bracket the change of message, which pins it to about 500 ms after the start.
  for (const int64_t at : {10'000, 495'000, 505'000})
    s.clock().Schedule(at, [&] { seen.push_back(s.Text(41, 24, 21)); });
  BlankOrErase(s.p().Ops());
  EXPECT_EQ(seen, (std::vector<std::string>{"Erasing Device       ", "Erasing Device       ",
                                            "Blank Checking Device"}));
  EXPECT_EQ(s.Count(" NORVANE QM9X400 /40 ERASE"), 1);
  EXPECT_EQ(s.p().Link.LinkState, Link::Complete);
  EXPECT_EQ(s.Sim.Chip().Rom[0], 0xFF);
}

TEST(ProgramSecurity, ErasableDevicesWriteTheSecurityRecord) {
  struct Case {
    int Device;
    const char* Wire;
  };
  // Each record is length, address, type, data and checksum, and the checksum brings the byte sum
  // to zero modulo 256. For device 9, 01+7F+FF+00+50 is 1CF, so 31 follows; for device 10,
  // 01+BF+FF+00+50 is 20F, so F1 follows.
  for (const Case& c : {Case{9, " NORVANE QM9X400 /40 PROGRAM  :017FFF005031 :00000001FF "},
                        Case{10, " NORVANE QM9X490/40 PROGRAM  :01BFFF0050F1 :00000001FF "}}) {
    SCOPED_TRACE(c.Device);
    OpsSim s({}, c.Device);
    ProgramSecurity(s.p().Ops());
    // Only the start is compared, because more traffic may follow the end record.
    EXPECT_EQ(s.Sent().substr(0, std::string(c.Wire).size()), c.Wire);
    EXPECT_EQ(s.p().Link.LinkState, Link::Complete);
    EXPECT_TRUE(s.Sim.Chip().Secured);
    EXPECT_EQ(s.Text(41, 24, 24), std::string(24, ' '));
  }
}

TEST(ProgramSecurity, OnlyYesConfirms) {
  OpsSim declined;
  declined.p().Shell.Config.ConfirmSecurity = 1;
  // The fixture starts at Complete, which a successful run would also leave. Starting from Fail
  // shows that declining keeps the previous result.
  declined.p().Link.LinkState = Link::Fail;
  // Unlike the programming question, which ignores keys other than its answers, this one takes "x"
  // as a refusal. The script has no second key to offer.
  declined.Tp.keys().Type("x");
  ProgramSecurity(declined.p().Ops());
  EXPECT_EQ(declined.Sent(), "");
  EXPECT_EQ(declined.p().Link.LinkState, Link::Fail);
  EXPECT_TRUE(declined.Tp.Host.Speaker.Tones().empty());
  EXPECT_EQ(declined.Tp.Row(22), std::string(80, ' '));

  OpsSim confirmed;
  confirmed.p().Shell.Config.ConfirmSecurity = 1;
  confirmed.Tp.keys().Type("Y");
  ProgramSecurity(confirmed.p().Ops());
  EXPECT_EQ(confirmed.Count(" NORVANE QM310/40 SECURITY "), 1);
  EXPECT_TRUE(confirmed.Sim.Chip().Secured);
  EXPECT_EQ(confirmed.p().Link.LinkState, Link::Complete);
}

TEST(SecureEncryptionArray, SendsLock) {
  OpsSim s({}, 3);
  SecureEncryptionArray(s.p().Ops());
  EXPECT_EQ(s.Count(" NORVANE QM3360/40 LOCK "), 1);
  // The chip keeps this lock in a flag of its own, apart from the Secured flag checked after
  // SECURITY.
  EXPECT_TRUE(s.Sim.Chip().EncryptionLocked);
  EXPECT_EQ(s.p().Link.LinkState, Link::Complete);
}

TEST(ProgramEncryptionArray, SendsTheTableAsThirtyTwoByteRecords) {
  // Sixty-four hex digits are 32 bytes of 0xFF, the content of a table nobody has filled in.
  const std::string f64(64, 'F');
  struct Case {
    int Device;
    std::string Wire;
  };
  // Device 1 takes a 32-byte table in one record, the others 64 bytes in two. The data bytes sum
  // to 1FE0: adding length 20 gives 2000 and checksum 00, and adding the second record's address
  // byte 20 as well gives 2020 and checksum E0.
  const Case cases[] = {
      {1, " NORVANE QM310/40 ENCRYPT :20000000" + f64 + "00:00000001FF"},
      {3, " NORVANE QM3360/40 ENCRYPT :20000000" + f64 + "00:20002000" + f64 + "E0:00000001FF"},
      {8, " NORVANE QM3360/40 ENCRYPT :20000000" + f64 + "00:20002000" + f64 + "E0:00000001FF"},
      {16, " NORVANE QM3360/40 ENCRYPT :20000000" + f64 + "00:20002000" + f64 + "E0:00000001FF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Device);
    OpsSim s({}, c.Device);
    ProgramEncryptionArray(s.p().Ops());
    EXPECT_EQ(s.Sent().substr(0, c.Wire.size()), c.Wire);
    EXPECT_EQ(s.p().Link.LinkState, Link::Complete);
    EXPECT_EQ(s.Text(17, 21, 35), std::string(35, ' '));
  }
}

TEST(ProgramEncryptionArray, WaitsAndChecksumsAsTheFirmwareNeeds) {
  OpsSim s({}, 3);
  // Distinct values expose a shifted or swapped byte, which a table of equal bytes would hide. The
  // first 32 sum to 1F0, and with the length 20 that makes 210, hence checksum F0.
  for (int i = 0; i < 64; ++i)
    s.p().Buf.EncryptionBuffer[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  ProgramEncryptionArray(s.p().Ops());
  // The threshold of 40 keeps the shortest pause of interest, 50 ms, visible in the text.
  const std::string wire = s.Wire(40);
  EXPECT_NE(wire.find(R"( ENCRYPT " +1000ms > ":20000000000102030405060708090A0B0C0D0E0F)"
                      R"(101112131415161718191A1B1C1D1E1FF0" +150ms > ":20002000202122)"),
            std::string::npos)
      << wire;
  // The pause after the last data record is 50 ms, against 150 ms after the first, and the end
  // record gets a full second before the status query.
  EXPECT_NE(wire.find(R"(3E3FD0" +50ms > ":00000001FF" +1000ms > "LEDSTATUS")"), std::string::npos)
      << wire;
  EXPECT_EQ(s.Sim.Chip().Encryption[63], 63);
  // 0x3F is 64 - 1, the index mask of a 64-byte table; a 32-byte one would have 0x1F.
  EXPECT_EQ(s.Sim.Chip().EncryptionMask, 0x3F);
}

TEST(EncryptionSecurityMenu, RefusesAnEmptyTableAndStays) {
  OpsSim s;
  // With a display time of 0 the error notice waits for a key, so the script must supply one
  // before F10.
  s.p().Shell.Config.ErrorDisplayTime = 0;
  s.Tp.keys().TypeExtended(key::kF1);
  s.Tp.keys().Type(" ");  // ends the error pause
  s.Tp.keys().TypeExtended(key::kF10);
  EncryptionSecurityMenu(s.p());
  EXPECT_EQ(s.Sent(), "");
  EXPECT_EQ(s.Tp.Row(23).substr(0, 63),
            " F1.Prog. Encrypt  F2.Secure Encrypt   F3.Secure ROM   F10.Quit");
  EXPECT_EQ(s.Text(17, 21, 28), std::string(28, ' '));
}

TEST(EncryptionSecurityMenu, FunctionKeysRunTheirOperation) {
  struct Case {
    uint8_t Scan;
    const char* Word;
  };
  for (const Case& c :
       {Case{key::kF1, " ENCRYPT "}, Case{key::kF2, " LOCK "}, Case{key::kF3, " SECURITY "}}) {
    SCOPED_TRACE(c.Word);
    OpsSim s;
    // A table marked empty would make F1 show the error instead of sending ENCRYPT.
    s.p().Buf.EncBufferEmpty = false;
    // No F10 follows: the menu has to return by itself once the operation is done, since another
    // wait for a key would find the script exhausted.
    s.Tp.keys().TypeExtended(c.Scan);
    EncryptionSecurityMenu(s.p());
    EXPECT_EQ(s.Count(c.Word), 1);
    EXPECT_EQ(s.p().Link.LinkState, Link::Complete);
  }
}

}  // namespace
}  // namespace trimlex::test
