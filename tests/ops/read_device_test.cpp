// Read ROM: the chip copied into the buffer from the programmer's stream, the abort, the
// flush question, the labels, flow control and the decrypting read.
#include <gtest/gtest.h>

#include <optional>

#include "buffers/hex_records.h"

#include "host/hex_text.h"
#include "host/keys.h"
#include "host/receive_ring.h"
#include "host/serial_line.h"
#include "ops/read_device.h"
#include "tests/ops/ops_fixture.h"

namespace trimlex::test {
namespace {

TEST(ReadDevice, FullReadIsTheMasterContents) {
  OpsSim s;
  s.LoadChip(0, Bytes(300, 7));
  s.LoadChip(0x0FFF, {0x42});
  ReadDevice(s.p().Ops());  // no key is scripted: a flush question would end the script
  EXPECT_EQ(s.p().Link.LinkState, Link::Complete);
  EXPECT_TRUE(std::equal(s.Sim.Chip().Rom.begin(), s.Sim.Chip().Rom.begin() + 0x1000,
                         s.p().Buf.RomBuffer.begin()));
  EXPECT_EQ(s.p().Buf.ContentsText, "Master ROM Contents");
  EXPECT_EQ(s.Text(20, 25, 19), "Master ROM Contents");
  EXPECT_EQ(s.p().Buf.ChecksumText,
            "$" + HexText(static_cast<uint16_t>(s.p().Buf.BufferChecksum), 4));
  EXPECT_EQ(s.Text(54, 13, 8), "COMPLETE");
  EXPECT_EQ(s.Count(" NORVANE QM310/40 READ DEV"), 1);
}

TEST(ReadDevice, EscapeOffersTheTruncatedCopy) {
  for (const char answer : {'N', 'Y'}) {
    SCOPED_TRACE(answer);
    OpsSim s({}, 6);  // 16 KB; its stream starts after 200 ms
    s.LoadChip(0, Bytes(0x4000 - 1));
    // A line of 64 bytes is 141 characters (147 ms); ten are in after about 1.5 s.
    s.Tp.keys().PressAt(1'560'000, key::kEsc);
    s.Tp.keys().TypeKey(static_cast<uint8_t>(answer));
    ReadDevice(s.p().Ops());
    EXPECT_NE(s.Sent().find("\x1B "), std::string::npos);
    EXPECT_TRUE(s.Sim.ReadAborted());
    EXPECT_EQ(s.Text(16, 22, 33), "User Terminated at Address  $0280");
    EXPECT_EQ(s.Text(22, 23, 21), " Flush Buffer  (Y/N) ");
    EXPECT_EQ(s.p().Link.LinkState, Link::Fail);
    if (answer == 'N') {
      EXPECT_EQ(s.p().Buf.RomBuffer[0x27F], s.Sim.Chip().Rom[0x27F]);
      EXPECT_EQ(s.p().Buf.RomBuffer[0x280], 0xFF);
      EXPECT_EQ(s.Text(20, 25, 22), "Truncated ROM Contents");
    } else {
      EXPECT_FALSE(s.p().Buf.BufferHasData);
      EXPECT_EQ(s.Text(20, 25, 19), " ***** EMPTY ***** ");
      EXPECT_EQ(s.p().Buf.ChecksumText, "----");
    }
  }
}

TEST(ReadDevice, EmptySocketBeforeAnyRecord) {
  OpsSim s({.EmptySocket = true});
  s.p().Shell.Config.ErrorDisplayTime = 1;
  ReadDevice(s.p().Ops());
  EXPECT_EQ(s.p().Link.LinkState, Link::Fail);
  EXPECT_EQ(s.Text(67, 15, 12), "EMPTY SOCKET");
  EXPECT_EQ(s.Text(54, 15, 4), "FAIL");
  EXPECT_EQ(s.Text(22, 23, 21), "Press ESCape to Abort");  // no flush question
  EXPECT_EQ(s.Text(20, 25, 19), " ***** EMPTY ***** ");
  EXPECT_EQ(s.Text(56, 25, 4), "----");
}

TEST(ReadDevice, SilentProgrammerEndsAsFailedWithAnEmptyBuffer) {
  OpsSim s({.Silent = true});
  s.p().Buf.RomBuffer[5] = 0x00;  // lost at the start of the read
  ReadDevice(s.p().Ops());
  EXPECT_EQ(s.p().Link.LinkState, Link::Fail);
  EXPECT_EQ(s.p().Buf.RomBuffer[5], 0xFF);
  EXPECT_EQ(s.p().Buf.ContentsText, " ***** EMPTY ***** ");
}

TEST(ReadDevice, DecryptsWithTheTable) {
  OpsSim s;
  s.p().Shell.Config.EncryptionEnabled = 1;
  for (int i = 0; i < 32; ++i)
    s.p().Buf.EncryptionBuffer[static_cast<size_t>(i)] = static_cast<uint8_t>(0xF0 - i);
  SimChip& chip = s.Sim.Chip();
  std::copy(s.p().Buf.EncryptionBuffer.begin(), s.p().Buf.EncryptionBuffer.end(),
            chip.Encryption.begin());
  chip.EncryptionMask = 0x1F;
  s.LoadChip(0, Bytes(100, 0x12));  // the chip reads out 0x12 XNOR 0xF0 = 0x1D at address 0
  ReadDevice(s.p().Ops());
  EXPECT_EQ(s.p().Buf.RomBuffer[0], 0x12);
  EXPECT_TRUE(std::equal(chip.Rom.begin(), chip.Rom.begin() + 0x1000, s.p().Buf.RomBuffer.begin()));
}

// One bit flipped on the line in the length field takes the record out of the stream unseen; in
// the address or a data digit it fails the checksum. Either way the copy lacks a record and the
// read fails, though the programmer streamed to its end record undisturbed.
TEST(ReadDevice, GarbledRecordMakesTheReadFail) {
  for (const GarbledField field :
       {GarbledField::Length, GarbledField::Address, GarbledField::Data}) {
    SCOPED_TRACE(static_cast<int>(field));
    OpsSim s({.GarbledRecord = 1, .GarbledIn = field});
    s.LoadChip(0, Bytes(0x1000));
    s.Tp.keys().TypeKey('N');  // keep the partial copy
    ReadDevice(s.p().Ops());
    EXPECT_EQ(s.p().Link.LinkState, Link::Fail);
    EXPECT_EQ(s.Text(54, 15, 4), "FAIL");
    EXPECT_EQ(s.Text(22, 23, 21), " Flush Buffer  (Y/N) ");
    EXPECT_EQ(s.Text(20, 25, 22), "Truncated ROM Contents");
    EXPECT_EQ(s.p().Buf.RomBuffer[0x003F], s.Sim.Chip().Rom[0x003F]);
    EXPECT_NE(s.p().Buf.RomBuffer[0x0040], s.Sim.Chip().Rom[0x0040]);
    EXPECT_FALSE(s.Sim.ReadAborted());
    EXPECT_EQ(s.Sent().find('\x1B'), std::string::npos);
  }
}

// Passes the programmer's bytes on, all but the one numbered `drop` (from 0).
class DroppingPeer : public LinePeer {
 public:
  DroppingPeer(LinePeer& inner, int drop) : inner_(inner), drop_(drop) {}
  void Receive(uint8_t b, int64_t nowUs) override { inner_.Receive(b, nowUs); }
  bool Transmit(int64_t nowUs, uint8_t& b) override {
    if (!inner_.Transmit(nowUs, b)) return false;
    if (sent_++ != drop_) return true;
    // The dropped byte never arrives; the one after it takes its place on the wire.
    if (!inner_.Transmit(nowUs, b)) return false;
    ++sent_;
    return true;
  }
  int64_t NextTransmitUs() const override { return inner_.NextTransmitUs(); }

 private:
  LinePeer& inner_;
  int drop_;
  int sent_ = 0;
};

// The programmer's first READ DEV line for a chip whose first 64 bytes are `bytes`.
std::string FirstReadLine(const std::vector<uint8_t>& bytes) {
  unsigned sum = 0x40;
  std::string line = ":40000000";
  for (uint8_t b : bytes) {
    line += HexText(b, 2);
    sum += b;
  }
  return line + HexText(static_cast<uint16_t>((0x100 - (sum & 0xFF)) & 0xFF), 2) + "\r";
}

TEST(ReadDevice, ARecordThatLostACharacterFailsTheReadEvenWhenItsSumHolds) {
  // Chip bytes whose first line, with its first data digit lost, still sums right: the data
  // then reads a digit out of step.
  std::vector<uint8_t> bytes(64, 0x11);
  std::vector<uint8_t> shifted(kRomBufferSize, 0xFF);
  const RomTarget target{shifted, 0x1000, std::nullopt};
  bool found = false;
  for (int last = 0; last < 0x10000 && !found; ++last) {
    bytes[62] = static_cast<uint8_t>(last >> 8);
    bytes[63] = static_cast<uint8_t>(last);
    const std::string line = FirstReadLine(bytes);
    found =
        ParseDataRecord(line.substr(0, 9) + line.substr(10), 0, target).Errors == RecordError::None;
  }
  ASSERT_TRUE(found);
  OpsSim s;
  s.LoadChip(0, bytes);
  DroppingPeer peer(s.Sim, 9);  // the first data digit of the first line
  s.Line.AttachPeer(1, &peer);
  s.Tp.keys().TypeKey('N');  // keep the partial copy
  ReadDevice(s.p().Ops());
  EXPECT_EQ(s.p().Link.LinkState, Link::Fail);
  EXPECT_EQ(s.Text(54, 15, 4), "FAIL");
  EXPECT_EQ(s.Text(22, 23, 21), " Flush Buffer  (Y/N) ");
}

// A line whose far end pours a stream into the ring at once and that records, for every byte
// the program sends, how many bytes were waiting in the ring at that moment.
class PouringLine : public SerialLine {
 public:
  OpenResult Open(int, uint8_t) override { return {}; }
  void Close() override {}
  bool SendByte(uint8_t b) override {
    sent.push_back({b, ring_.Count()});
    return true;
  }
  void LeaveConfigured(int, uint8_t) override {}
  ReceiveRing& Ring() override { return ring_; }
  void Pour(std::string_view text) {
    for (char c : text)
      ring_.Push(static_cast<uint8_t>(c));
  }
  struct Sent {
    uint8_t B;
    int Waiting;
  };
  std::vector<Sent> sent;

 private:
  ReceiveRing ring_;
};

TEST(ReadDevice, ThrottlesOnceAboveThreeQuartersAndResumesBelowAQuarter) {
  PouringLine line;
  TestProgram tp(&line);
  tp.Host.Clock.Attach(&tp.Host.Keyboard, &line.Ring());
  tp.p().Port.Open(1, 9600, 'N', 8, 1);
  std::string stream;
  for (int a = 0; a < 0x1000; a += 64) {
    std::string record = ":40" + HexText(static_cast<uint16_t>(a), 4) + "00";
    int sum = 0x40 + (a >> 8) + (a & 0xFF);
    for (int i = 0; i < 64; ++i) {
      record += "A5";
      sum += 0xA5;
    }
    stream += record + HexText(static_cast<uint16_t>((256 - (sum & 0xFF)) & 0xFF), 2) + "\r\n";
  }
  stream += ":00000001FF\r\n";
  ASSERT_GT(stream.size(), 8000u);
  // Most of the chip arrives while the program waits for the stream to start (1100 ms), the
  // rest while it waits for more after emptying the ring.
  tp.Host.Clock.Schedule(1'000'000, [&] { line.Pour(stream.substr(0, 8000)); });
  tp.Host.Clock.Schedule(1'120'000, [&] { line.Pour(stream.substr(8000)); });
  ReadDevice(tp.p().Ops());

  std::vector<PouringLine::Sent> flow;
  for (const PouringLine::Sent& s : line.sent)
    if (s.B == 0x11 || s.B == 0x13) flow.push_back(s);
  ASSERT_EQ(flow.size(), 2u);
  EXPECT_EQ(flow[0].B, 0x13);
  EXPECT_GT(flow[0].Waiting, 6144);
  EXPECT_EQ(flow[1].B, 0x11);
  EXPECT_EQ(flow[1].Waiting, 2047);
  EXPECT_EQ(tp.p().Link.LinkState, Link::Complete);
  EXPECT_EQ(tp.p().Buf.RomBuffer[0x0FFF], 0xA5);
}

}  // namespace
}  // namespace trimlex::test
