// The progress line of a batch chip command: the bytes a step moves counted against the bytes it
// has to move (a sparse image by what is sent, not by its address range), the line fitted to the
// terminal's width and redrawn in place, and the time of a step with nothing to count.

#include "batch/progress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "batch/batch_front.h"
#include "buffers/buffer_state.h"
#include "buffers/hex_records.h"
#include "buffers/rom_buffer.h"
#include "devices/device_table.h"

namespace trimlex::batch {
namespace {

using std::chrono::milliseconds;

// A progress line on a terminal of `width` columns, a clock the test moves, and what it wrote.
class Terminal {
 public:
  explicit Terminal(int width, bool tty = true)
      : out_(open_memstream(&text_, &size_)),
        progress(
            out_, false, tty, [this] { return at_; }, [width] { return width; }) {}
  ~Terminal() {
    std::fclose(out_);
    std::free(text_);
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  void Pass(milliseconds time) { at_ += time; }
  std::string Written() {
    std::fflush(out_);
    return std::string(text_, size_);
  }
  // Each line as drawn: the text between a carriage return and its clear to the end.
  std::vector<std::string> Draws() {
    std::vector<std::string> draws;
    const std::string all = Written();
    for (size_t at = all.find('\r'); at != std::string::npos; at = all.find('\r', at + 1))
      draws.push_back(all.substr(at + 1, all.find("\x1b[K", at) - at - 1));
    return draws;
  }

 private:
  char* text_ = nullptr;
  size_t size_ = 0;
  std::FILE* out_;
  Progress::TimePoint at_{};

 public:
  Progress progress;
};

TEST(Progress, TheLineFitsTheTerminalAndDropsWhatLeastMattersFirst) {
  struct Case {
    int Width;
    const char* Counted;  // 1536 of 4096 bytes after 4 s, in a lot
    const char* Timed;    // a blank check of 3 s, in a lot
  };
  const Case cases[] = {
      {120,
       "program     [#########...............]  37%  1536/4096 bytes  384 B/s  7 s left  (passed "
       "2, failed 0, left 8)",
       "blank check ... 3 s  (passed 2, failed 0, left 8)"},
      {100,
       "program     [#####.........]  37%  1536/4096 bytes  384 B/s  7 s left  (passed 2, failed "
       "0, left 8)",
       "blank check ... 3 s  (passed 2, failed 0, left 8)"},
      {80, "program     [####.........]  37%  1536/4096 bytes  (passed 2, failed 0, left 8)",
       "blank check ... 3 s  (passed 2, failed 0, left 8)"},
      {40, "program     [#######.............]  37%", "blank check ... 3 s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Width);
    Terminal t(c.Width);
    t.progress.Trailer("passed 2, failed 0, left 8");
    t.progress.Begin("program", 4096);
    t.Pass(milliseconds(4000));
    t.progress.Sent(1536);
    EXPECT_EQ(t.progress.Line(c.Width), c.Counted);
    t.progress.End();
    t.progress.Begin("blank check", 0);
    t.Pass(milliseconds(3000));
    t.progress.Tick();
    EXPECT_EQ(t.progress.Line(c.Width), c.Timed);
    t.progress.End();
    for (const std::string& draw : t.Draws())
      EXPECT_LT(draw.size(), static_cast<size_t>(c.Width)) << draw;
  }
}

TEST(Progress, RedrawsGoInPlaceAtMostTenTimesASecondAndEachStepEndsItsLine) {
  Terminal t(80);
  t.progress.Begin("verify", 1000);
  for (int i = 0; i < 10; ++i) {
    t.Pass(milliseconds(25));
    t.progress.Sent(100);
  }
  t.progress.End();
  const std::string written = t.Written();
  // Drawn at the start, at 100 and 200 ms, and at the end (250 ms) with the last bytes; one line
  // feed, at the end.
  EXPECT_EQ(t.Draws().size(), 4u) << written;
  EXPECT_EQ(written.find('\n'), written.size() - 1) << written;
  EXPECT_NE(t.Draws().back().find("] 100%  1000/1000 bytes  4000 B/s"), std::string::npos)
      << t.Draws().back();
}

TEST(Progress, AStepWithNothingToCountShowsItsTimeAsItPasses) {
  Terminal t(80);
  t.progress.Begin("erase", 0);
  for (int i = 0; i < 25; ++i) {
    t.Pass(milliseconds(100));
    t.progress.Tick();
  }
  t.progress.End();
  EXPECT_EQ(t.Draws(),
            (std::vector<std::string>{"erase ... 0 s", "erase ... 1 s", "erase ... 2 s"}));
  // No line at all where standard error is no terminal.
  Terminal file(80, false);
  file.progress.Begin("erase", 0);
  file.Pass(milliseconds(3000));
  file.progress.Tick();
  file.progress.End();
  EXPECT_EQ(file.Written(), "");
}

TEST(Progress, ASparseImageCountsTheBytesSentNotItsAddressRange) {
  // 256 bytes at the start of the ROM and 16 at its end.
  const int device = DeviceNumberOf("QM310");
  const DeviceEntry& entry = DeviceTable::Entry(device);
  BufferState buf;
  buf.RomBuffer.assign(kRomBufferSize, 0xFF);
  for (int a = 0; a < 256; ++a)
    buf.RomBuffer[static_cast<size_t>(a)] = static_cast<uint8_t>(a & 0x7F);
  for (int a = entry.RomSize - 16; a < entry.RomSize; ++a)
    buf.RomBuffer[static_cast<size_t>(a)] = 0x5A;
  const OpSettings settings{false, false, true, false};
  EXPECT_EQ(BytesToSend(buf, entry, settings, OpStage::Programming), 272);
  EXPECT_EQ(BytesToSend(buf, entry, settings, OpStage::Verifying), entry.RomSize);
  EXPECT_EQ(BytesToSend(buf, entry, {false, false, false, false}, OpStage::Verifying), 272);
  EXPECT_EQ(BytesToSend(buf, entry, settings, OpStage::Reading), entry.RomSize);
  EXPECT_EQ(BytesToSend(buf, entry, settings, OpStage::BlankCheck), 0);

  // The records of the stream, through the front end as the operation hands them on.
  Terminal t(100);
  const BatchAnswers answers;
  BatchFront front(answers, t.progress);
  front.Planned = [&](OpStage stage) { return BytesToSend(buf, entry, settings, stage); };
  front.Begin(OpStage::Programming, false);
  const RecordSource source{RomBytes(buf, entry), RecordBytes::DefinedRuns, {}};
  int32_t cursor = 0;
  std::vector<std::string> percents;
  for (std::string r; r != kEndRecord;) {
    r = BuildRecord(source, cursor, 32);
    front.Record(r);
    t.Pass(milliseconds(150));
    percents.push_back(t.progress.Line(100).substr(39, 4));
  }
  EXPECT_EQ(percents, (std::vector<std::string>{" 11%", " 23%", " 35%", " 47%", " 58%", " 70%",
                                                " 82%", " 94%", "100%", "100%"}));
}

}  // namespace
}  // namespace trimlex::batch
