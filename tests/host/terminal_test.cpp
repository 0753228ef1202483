#include "host/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host/keys.h"
#include "host/real_clock.h"
#include "host/screen.h"

namespace trimlex {
namespace {

TEST(TerminalColours, PcColoursSwapRedAndBlueBits) {
  // PC: 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown; curses: 1 red, 4 blue, 6 cyan.
  const int expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int pc = 0; pc < 16; ++pc)
    EXPECT_EQ(CursesColour(pc), expected[pc]) << pc;
}

TEST(TerminalColours, AttributesBecomePairsAndCursesAttributes) {
  struct Case {
    uint8_t attr;
    ColourMode mode;
    CellStyle style;
  };
  const std::vector<Case> cases = {
      {0x07, ColourMode::kSixteen, {7, false, false, false}},
      {0x0E, ColourMode::kSixteen, {14, false, false, false}},  // yellow is a real colour
      {0x70, ColourMode::kSixteen, {7 * 16, false, false, false}},
      {0x80, ColourMode::kSixteen, {0, false, true, false}},  // blinking black
      {0x8F, ColourMode::kSixteen, {15, false, true, false}},
      {0x07, ColourMode::kEight, {7, false, false, false}},
      {0x0E, ColourMode::kEight, {6, true, false, false}},  // brown made bright
      {0x1F, ColourMode::kEight, {8 + 7, true, false, false}},
      {0xF0, ColourMode::kEight, {7 * 8, false, true, false}},
      {0x0F, ColourMode::kMono, {0, true, false, false}},
      {0x70, ColourMode::kMono, {0, false, false, true}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(StyleFor(c.attr, c.mode), c.style) << std::hex << int(c.attr);
  EXPECT_EQ(ChooseColourMode(256, 65536), ColourMode::kSixteen);
  EXPECT_EQ(ChooseColourMode(16, 256), ColourMode::kSixteen);
  EXPECT_EQ(ChooseColourMode(8, 64), ColourMode::kEight);
  EXPECT_EQ(ChooseColourMode(256, 64), ColourMode::kEight);
  EXPECT_EQ(ChooseColourMode(0, 0), ColourMode::kMono);
}

// A terminal on a pseudo-terminal of 80 x 25: the test plays the terminal emulator on the
// master side.
class PtyTerminal : public ::testing::Test {
 protected:
  void Start(const char* type) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave_, 0);
    winsize size{};
    size.ws_col = kScreenCols;
    size.ws_row = kScreenRows;
    ASSERT_EQ(ioctl(slave_, TIOCSWINSZ, &size), 0);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    terminal_ = Terminal::Start(slave_, slave_, type);
    ASSERT_NE(terminal_, nullptr);
  }
  void TearDown() override {
    terminal_.reset();
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  // What the program has written to the terminal since the last call.
  std::string Output() {
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = read(master_, buf, sizeof buf)) > 0;)
      out.append(buf, static_cast<size_t>(n));
    return out;
  }
  void Type(const std::string& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  std::vector<uint8_t> Keys() {
    std::vector<uint8_t> keys;
    while (terminal_->KeyPressed())
      keys.push_back(terminal_->TakeKey());
    return keys;
  }

  int master_ = -1;
  int slave_ = -1;
  std::unique_ptr<Terminal> terminal_;
  Screen screen_;
};

TEST_F(PtyTerminal, FlushWritesOnlyChangesAndNothingWhenNothingChanged) {
  Start("xterm-256color");
  terminal_->Flush(screen_);
  const std::string first = Output();
  EXPECT_NE(first.find("\033[?1049h"), std::string::npos);  // the alternate screen
  terminal_->Flush(screen_);
  EXPECT_EQ(Output(), "");
  screen_.Put(40, 12, Cell{'A', 0x0E});
  terminal_->Flush(screen_);
  const std::string one = Output();
  EXPECT_NE(one.find('A'), std::string::npos);
  EXPECT_LT(one.size(), 64u) << one;
  EXPECT_FALSE(screen_.Dirty());
}

TEST_F(PtyTerminal, EveryByteDrawsAsItsGlyphAndControlBytesNeverReachTheTerminal) {
  Start("xterm-256color");
  terminal_->Flush(screen_);
  Output();
  const std::string bytes = {'\x07', '\x10', '\x18', '\x1B', '\x0D', '\xDB'};
  for (size_t i = 0; i < bytes.size(); ++i)
    screen_.Put(static_cast<int>(10 + i), 5, Cell{static_cast<uint8_t>(bytes[i]), 0x07});
  terminal_->Flush(screen_);
  const std::string out = Output();
  for (const char* glyph : {"\u2022", "\u25BA", "\u2191", "\u2190", "\u266A", "\u2588"})
    EXPECT_NE(out.find(glyph), std::string::npos) << glyph;
  EXPECT_EQ(out.find('\x07'), std::string::npos);
}

TEST_F(PtyTerminal, CursorPositionAndVisibilityFollowTheScreen) {
  Start("xterm-256color");
  terminal_->Flush(screen_);
  Output();
  screen_.SetCursor(5, 24);
  screen_.SetCursorVisible(false);
  terminal_->Flush(screen_);
  const std::string out = Output();
  EXPECT_NE(out.find("\033[?25l"), std::string::npos) << out;
  EXPECT_NE(out.find("\033[24;5H"), std::string::npos) << out;
}

TEST_F(PtyTerminal, KeysDecodeUnderATerminalTypeWithoutModifiedFunctionKeys) {
  Start("screen-256color");
  struct Case {
    std::string typed;
    std::vector<uint8_t> codes;
  };
  const std::vector<Case> cases = {
      {"\033OP", {0, key::kF1}},
      {"\033[21~", {0, key::kF10}},
      {"\033[1;3P", {0, key::kAltF1}},
      {"\033[21;3~", {0, key::kAltF10}},
      {"\033[1;2Q", {0, key::kAltF1 + 1}},
      {"\033[21;2~", {0, key::kAltF10}},
      {"\033OA", {0, key::kUp}},
      {"\033x", {0, key::kAltX}},
      {"\r", {key::kEnter}},
      {"\x7F", {key::kBackspace}},
      {"\u00e9", {0x82}},
      {"\033", {key::kEsc}},
  };
  for (const Case& c : cases) {
    Type(c.typed);
    EXPECT_EQ(Keys(), c.codes) << c.typed.substr(1);
  }
}

TEST_F(PtyTerminal, AKeyTypedOnTheTerminalEndsAWaitForAKey) {
  Start("tmux-256color");
  RealClock clock;
  clock.Attach(terminal_.get(), nullptr);
  Type("\033[1;2S");                                            // Shift+F4
  clock.WaitUntil(kForever, Wake{.key = true, .data = false});  // returns only on the key
  EXPECT_EQ(Keys(), (std::vector<uint8_t>{0, key::kAltF1 + 3}));
}

TEST_F(PtyTerminal, ResetBytesLeaveTheAlternateScreenAndShowTheCursor) {
  Start("xterm-256color");
  const TerminalReset& r = terminal_->Reset();
  const std::string bytes(r.bytes.data(), r.length);
  EXPECT_NE(bytes.find("\033[?1049l"), std::string::npos);
  EXPECT_NE(bytes.find("\033[?25h"), std::string::npos);
}

}  // namespace
}  // namespace trimlex
