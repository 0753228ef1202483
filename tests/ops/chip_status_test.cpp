// The chip and firmware notices on the headless screen.
#include <gtest/gtest.h>

#include <vector>

#include "devices/device_table.h"
#include "host/keys.h"
#include "ops/chip_status.h"
#include "tests/support/test_program.h"

namespace trimlex::test {
namespace {

// The screen's rows (raw CP437 bytes) at a virtual time while the program waits.
void SnapshotAt(TestProgram& tp, int64_t atUs, std::vector<std::string>& rows) {
  // The callback holds references, so both the program and the vector must outlive the scheduled
  // time. If the clock never gets there the vector stays empty, which is why callers assert 25
  // rows before indexing.
  tp.Host.Clock.Schedule(atUs, [&tp, &rows] {
    rows.clear();
    for (int y = 1; y <= kScreenRows; ++y)
      rows.push_back(BytesAt(tp.Host.Screen, 1, y, kScreenCols));
  });
}

TEST(FirmwareTooOldScreen, NamesTheDeviceAndItsMinimumRevision) {
  TestProgram tp;
  tp.p().Shell.CurrentDevice = 17;
  std::vector<std::string> during;
  SnapshotAt(tp, 300000, during);
  // The "x" must be ignored: the clock stops at 400 ms, when Esc arrives, and not at 300 ms. The
  // snapshot at 300 ms therefore still sees the window.
  tp.keys().PressAt(300000, 'x');
  tp.keys().PressAt(400000, key::kEsc);
  tp.p().Front.FirmwareTooOld(DeviceTable::Entry(17));
  EXPECT_EQ(tp.Host.Clock.NowUs(), 400000);
  ASSERT_EQ(during.size(), 25u);
  // Frame from column 9, row 5 to column 71, row 20; text from column 10, row 6.
  EXPECT_EQ(during[4].substr(8, 63), "\xC9" + std::string(61, '\xCD') + "\xBB");
  // Rows and columns count from 1 on the screen but from 0 here, so index 19 is row 20 and offset
  // 8 is column 9.
  EXPECT_EQ(during[19].substr(8, 63), "\xC8" + std::string(61, '\xCD') + "\xBC");
  const std::string text[] = {
      "",
      "",
      "   The installed firmware revision was not designed to",
      "   to program the chosen device!",
      "",
      "   Please use the software supplied with the programmer",
      "   when purchased, or upgrade your TRIMLEX8 to the latest",
      "   device list with an upgrade kit obtainable through your",
      "   nearest Norvane dealer.",
      "",
      "   To program the QM310TS the minimum firmware revision",
      "   required is firmware Rev 6.3.",
      "",
      "                      Press <Esc>",
  };
  // The fourteen text lines fill rows 6 to 19. Each is padded to 61 characters, so leftovers
  // behind a short line would fail the comparison, and the two border characters bring the width
  // to 63.
  for (int i = 0; i < 14; ++i) {
    std::string expected = text[i];
    expected.resize(61, ' ');
    EXPECT_EQ(during[static_cast<size_t>(5 + i)].substr(8, 63), "\xBA" + expected + "\xBA") << i;
  }
  EXPECT_EQ(tp.AttrAt(12, 8), 0x07);  // the window is gone again
  EXPECT_EQ(tp.Row(8), std::string(80, ' '));
  // A single tone also shows that the ignored key made no sound.
  ASSERT_EQ(tp.Host.Speaker.Tones().size(), 1u);
  EXPECT_EQ(tp.Host.Speaker.Tones()[0].Hz, 1000);
  EXPECT_EQ(tp.Host.Speaker.Tones()[0].DurationMs(), 200);
}

TEST(EmptySocketScreen, SecuredHintOnlyForOneTimeParts) {
  // Device 1 stands for the one-time parts and device 10 for the erasable ones, where the hint
  // line must stay blank.
  for (int device : {1, 10}) {
    TestProgram tp;
    tp.p().Shell.CurrentDevice = static_cast<int16_t>(device);
    // A setting of 25 gives 26 steps, one more than its value. With the tone that is 4.88 s in
    // all, so the snapshot at 1 s falls well inside the pause.
    tp.p().Shell.Config.ErrorDisplayTime = 25;
    std::vector<std::string> during;
    SnapshotAt(tp, 1000000, during);
    EmptySocketNotice(tp.p().Ops());
    // Twenty-six steps of 180 ms after the 200 ms tone.
    EXPECT_EQ(tp.Host.Clock.NowUs(), 200000 + 26 * 180000);
    ASSERT_EQ(during.size(), 25u);
    EXPECT_EQ(during[9].substr(16, 36), "\xBA" + std::string(34, ' ') + "\xBA");
    EXPECT_EQ(during[10].substr(17, 34), "    No device detected in Socket  ");
    EXPECT_EQ(during[11].substr(17, 34),
              device == 1 ? "     NB. Device may be Secured    " : std::string(34, ' '));
    // This is read after the notice has returned: the note beside the lamp outlasts the window.
    EXPECT_EQ(tp.Text(67, 15, 12), "EMPTY SOCKET");
    EXPECT_EQ(tp.AttrAt(67, 15), 0x0E);
    EXPECT_TRUE(tp.p().Link.KeepSocketMessage);
  }
}

TEST(FaultyChipScreen, KeyEndsThePauseAndQuestionMarkOpensHelp) {
  TestProgram tp;
  // Zero means no timeout, so only a key can end the pause.
  tp.p().Shell.Config.ErrorDisplayTime = 0;
  std::vector<std::string> during;
  // The snapshot is early enough to catch the notice before the help opens over it.
  SnapshotAt(tp, 100000, during);
  tp.keys().Type("?");
  tp.keys().Type("z");  // closes the help; discarded afterwards
  FaultyChipNotice(tp.p().Ops());
  ASSERT_EQ(during.size(), 25u);
  EXPECT_EQ(during[10].substr(17, 34), "   Device in socket may be faulty ");
  EXPECT_EQ(during[11].substr(17, 34), "      or inserted incorrectly.    ");
  EXPECT_EQ(tp.Text(67, 15, 11), "FAULTY CHIP");
  // The key that closed the help also ends the notice, and it must not stay queued where the
  // caller would take it as a command.
  EXPECT_FALSE(tp.p().Con.KeyPressed());
  EXPECT_EQ(tp.keys().TypedLeft(), 0u);
}

}  // namespace
}  // namespace trimlex::test
