/*
 * Tests the terminal layer from both ends: colour mapping as plain functions, and the rest through
 * a pseudo-terminal. The program's side runs on the slave, while the test reads what was drawn and
 * types keys on the master. A test usually starts a Terminal, flushes the Screen once and throws
 * that output away, so that the next Output holds only what the step under test wrote. Resizing
 * needs both a new window size and a SIGWINCH, which the fixture raises itself.
 */
#include "host/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "host/keys.h"
#include "host/real_clock.h"
#include "host/screen.h"
#include "host/signals.h"

namespace trimlex {
namespace {

// The swap exchanges bits 0 and 2 and leaves green and brightness alone: 14 is binary 1110 and
// becomes 1011, which is 11.
TEST(TerminalColours, PcColoursSwapRedAndBlueBits) {
  // PC: 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown; curses: 1 red, 4 blue, 6 cyan.
  const int expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int pc = 0; pc < 16; ++pc)
    EXPECT_EQ(CursesColour(pc), expected[pc]) << pc;
}

TEST(TerminalColours, AttributesBecomePairsAndCursesAttributes) {
  struct Case {
    uint8_t Attr;
    ColourMode Mode;
    CellStyle Style;
  };
  // With sixteen colours the pair is background * 16 + foreground, with eight it is background * 8
  // + foreground, both in PC colour order. 0x1F with eight colours has background 1 and foreground
  // 15, which gives 8 + 7 and bold for the bright bit. Bit 7 means blinking and never a bright
  // background, so 0x8F is pair 15 with blink.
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
    EXPECT_EQ(StyleFor(c.Attr, c.Mode), c.Style) << std::hex << int(c.Attr);
  EXPECT_EQ(ChooseColourMode(256, 65536), ColourMode::kSixteen);
  EXPECT_EQ(ChooseColourMode(16, 256), ColourMode::kSixteen);
  EXPECT_EQ(ChooseColourMode(8, 64), ColourMode::kEight);
  // The number of pairs counts as well as the number of colours: sixteen-colour pairs run up to 7
  // * 16 + 15 = 127, while eight-colour pairs end at 63 and fit into 64.
  EXPECT_EQ(ChooseColourMode(256, 64), ColourMode::kEight);
  EXPECT_EQ(ChooseColourMode(0, 0), ColourMode::kMono);
}

// A terminal on a pseudo-terminal, 80 x 25 unless told: the test plays the terminal emulator
// on the master side.
class PtyTerminal : public ::testing::Test {
 protected:
  // A failed ASSERT in a helper returns from that helper only, and the calling test goes on.
  void Start(const char* type, int cols = kScreenCols, int rows = kScreenRows) {
    OpenPty(cols, rows);
    terminal_ = Terminal::Start(slave_, slave_, type);
    ASSERT_NE(terminal_, nullptr);
  }
  void OpenPty(int cols = kScreenCols, int rows = kScreenRows) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave_, 0);
    // The size is set before Start creates the Terminal, so a test can begin with a window that is
    // already too small.
    SetSize(cols, rows);
    // Output reads until nothing is left. On a blocking master its last read would wait forever.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  void SetSize(int cols, int rows) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(cols);
    size.ws_row = static_cast<unsigned short>(rows);
    ASSERT_EQ(ioctl(slave_, TIOCSWINSZ, &size), 0);
  }
  // The user drags the window to a new size: the terminal changes and the program is told.
  void Resize(int cols, int rows) {
    SetSize(cols, rows);
    // The slave was opened with O_NOCTTY and is not the test's controlling terminal, so the kernel
    // sends this process no SIGWINCH for it. raise returns only after the handler has run.
    raise(SIGWINCH);
  }
  void TearDown() override { Close(); }
  void Close() {
    // The Terminal goes first, while its descriptors are still open. Setting them to -1 afterwards
    // lets TearDown call Close again after a test has done so itself.
    terminal_.reset();
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
    slave_ = master_ = -1;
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
  // Takes codes until none is ready, so an extended key adds two entries, 0 and its code.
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

TEST_F(PtyTerminal, AnUnusableTerminalIsNamedBeforeAnythingIsDrawn) {
  OpenPty();
  const int notATerminal = open("/dev/null", O_RDWR);
  ASSERT_GE(notATerminal, 0);
  struct Case {
    int Fd;
    const char* Type;  // nullptr: TERM unset
    std::string Problem;
  };
  // Control bytes in the type name must come back as \x and two hex digits, and a backslash
  // doubled, so that printing the message cannot clear the screen or ring the bell.
  const std::vector<Case> cases = {
      {slave_, "dumb", "TERM=dumb names a terminal without cursor addressing"},
      {slave_, "no-such-terminal", "no usable terminal description for TERM=no-such-terminal"},
      {slave_, "x\033[2J\a\\", "no usable terminal description for TERM=x\\x1B[2J\\x07\\\\"},
      {slave_, "", "no terminal description: TERM is not set"},
      {slave_, nullptr, "no terminal description: TERM is not set"},
      {notATerminal, "xterm-256color", "needs a terminal for its input and output"},
      {slave_, "vt100", ""},
  };
  const char* term = std::getenv("TERM");
  // Copied at once, because the text getenv points to may change when the environment does.
  const std::string saved = term != nullptr ? term : "";
  for (const Case& c : cases) {
    if (c.Type == nullptr) unsetenv("TERM");
    // No row expects this text, so Start has to write the problem even on success, where it must
    // be empty.
    std::string problem = "unchanged";
    std::unique_ptr<Terminal> t = Terminal::Start(c.Fd, c.Fd, c.Type, &problem);
    if (term != nullptr) setenv("TERM", saved.c_str(), 1);
    EXPECT_EQ(problem, c.Problem) << (c.Type != nullptr ? c.Type : "(unset)");
    EXPECT_EQ(t == nullptr, !c.Problem.empty()) << problem;
    if (t == nullptr) {
      EXPECT_EQ(Output(), "") << problem;
    }
    // Ended before the output is drained, so that nothing this row wrote is counted against the
    // next one.
    t.reset();
    Output();
  }
  close(notATerminal);
}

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
  // Redrawing the 80 x 25 cells would take at least 2000 bytes, so the limit of 64 leaves room for
  // one cursor move, one colour change and the letter.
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
  // Only BEL is searched for. ESC and CR can be part of the cursor and colour output that curses
  // sends itself.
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
  // SetCursor takes column, then row, while the terminal's address has the row first. The position
  // must arrive even though the cursor is hidden.
  EXPECT_NE(out.find("\033[24;5H"), std::string::npos) << out;
}

TEST_F(PtyTerminal, KeysDecodeUnderATerminalTypeWithoutModifiedFunctionKeys) {
  Start("screen-256color");
  struct Case {
    std::string Typed;
    std::vector<uint8_t> Codes;
  };
  // In these sequences ;2 marks Shift and ;3 marks Alt, and both must give the Alt code. The
  // accented letter arrives as two bytes of UTF-8 and leaves as one byte of code page 437. The
  // lone Esc must come out although nothing follows it.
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
    Type(c.Typed);
    // Leaving out the first byte keeps a failure message from sending a live escape sequence to
    // the screen. Typed must not be empty, or substr throws.
    EXPECT_EQ(Keys(), c.Codes) << c.Typed.substr(1);
  }
}

TEST_F(PtyTerminal, AKeyTypedOnTheTerminalEndsAWaitForAKey) {
  Start("tmux-256color");
  RealClock clock;
  clock.Attach(terminal_.get(), nullptr);
  Type("\033[1;2S");                                            // Shift+F4
  clock.WaitUntil(kForever, Wake{.Key = true, .Data = false});  // returns only on the key
  EXPECT_EQ(Keys(), (std::vector<uint8_t>{0, key::kAltF1 + 3}));
}

// Every cursor address in `out` lies within cols x rows.
void ExpectInside(const std::string& out, int cols, int rows) {
  // Group 1 is the row and group 2 the column. An address without numbers, such as \033[H, does
  // not match and is not checked.
  const std::regex address("\033\\[([0-9]+);([0-9]+)H");
  for (auto it = std::sregex_iterator(out.begin(), out.end(), address);
       it != std::sregex_iterator(); ++it) {
    EXPECT_LE(std::stoi((*it)[1]), rows) << it->str().substr(1);
    EXPECT_LE(std::stoi((*it)[2]), cols) << it->str().substr(1);
  }
}

TEST_F(PtyTerminal, ATooSmallTerminalShowsANoticeWhileTheProgramGoesOnAndGetsTheWholeScreenBack) {
  Start("xterm-256color");
  SignalHandling signals(*terminal_, -1);
  screen_.Put(1, 1, Cell{0xDB, 0x07});
  terminal_->Flush(screen_);
  Output();
  struct Size {
    int Cols, Rows;
  };
  // The last two sizes lack just one column or one row, so either dimension alone must bring up
  // the notice.
  for (const Size size : {Size{60, 20}, Size{30, 5}, Size{79, 25}, Size{80, 24}}) {
    Resize(size.Cols, size.Rows);
    screen_.Put(2, 1, Cell{0xB0, 0x07});
    terminal_->Flush(screen_);  // returns at once: the program goes on
    const std::string out = Output();
    const std::string notice = "Please enlarge the terminal to 80 x 25 (now " +
                               std::to_string(size.Cols) + " x " + std::to_string(size.Rows) + ")";
    // The notice is cut one short of the width: at 30 columns 29 characters remain, ending in
    // "terminal t", while the other sizes have room for the whole text.
    const std::string shown = notice.substr(0, static_cast<size_t>(size.Cols - 1));
    EXPECT_NE(out.find(shown), std::string::npos) << out;
    if (shown != notice) {
      EXPECT_EQ(out.find(notice), std::string::npos) << out;
    }
    EXPECT_EQ(out.find("\u2591"), std::string::npos) << out;  // the Screen waits
    ExpectInside(out, size.Cols, size.Rows);
    // A changing Screen neither shows nor draws the notice again.
    screen_.Put(3, 1, Cell{0xB2, 0x07});
    terminal_->Flush(screen_);
    EXPECT_EQ(Output(), "");
  }
  Type("xy");
  EXPECT_TRUE(Keys().empty());  // typed keys wait until the Screen is back
  Resize(kScreenCols, kScreenRows);
  RealClock clock;
  clock.Attach(terminal_.get(), nullptr);
  clock.WaitUntil(clock.NowUs(), Wake{});  // any wait draws at once what the size change asks
  // The three glyphs stand side by side in columns 1 to 3. The first was drawn before the window
  // shrank and the others were put while the notice was up, so this shows a full redraw with
  // nothing lost.
  EXPECT_NE(Output().find("\u2588\u2591\u2593"), std::string::npos);
  EXPECT_EQ(Keys(), (std::vector<uint8_t>{'x', 'y'}));
}

TEST_F(PtyTerminal, ATerminalEnlargedBeforeTheFirstFlushShowsTheScreen) {
  // Started too small and enlarged before the program had its own handlers: only the terminal
  // library saw the change.
  Start("xterm-256color", 60, 20);
  Resize(kScreenCols, kScreenRows);
  // Created after the resize, so its handler never sees that signal. The first Flush must still
  // work with the new size and not the one the Terminal started with.
  SignalHandling signals(*terminal_, -1);
  screen_.Put(1, 1, Cell{0xDB, 0x07});
  terminal_->Flush(screen_);
  const std::string out = Output();
  EXPECT_NE(out.find("\u2588"), std::string::npos) << out;
  EXPECT_EQ(out.find("enlarge"), std::string::npos) << out;
}

TEST_F(PtyTerminal, GivingTheTerminalBackLeavesTheAlternateScreenOrClearsTheScreen) {
  // Without an alternate screen the screen is cleared with the cursor at the top, where the
  // shell's next line overwrites nothing. Padding ("$<2>") never shows as text.
  struct Case {
    const char* Type;
    std::vector<std::string> Present;
    std::vector<std::string> Absent;
    std::vector<std::string> FromHandlerToo;  // the cursor shown even if it was hidden
  };
  const std::vector<Case> cases = {
      {"xterm-256color", {"\033[?1049l"}, {"\033[H\033[J"}, {"\033[?25h"}},
      {"vt100", {"\033[H\033[J"}, {"$<"}, {}},
  };
  for (const Case& c : cases) {
    Start(c.Type);
    terminal_->Flush(screen_);
    Output();
    const TerminalReset& r = terminal_->Reset();
    // Built with an explicit length, since Bytes is a buffer of which only the first Length bytes
    // count.
    const std::string fromHandler(r.Bytes.data(), r.Length);
    // Both ways out are compared: the bytes prepared in advance for a signal handler, and what an
    // ordinary Restore really writes.
    terminal_->Restore();
    const std::string restored = Output();
    for (const std::string& b : c.Present) {
      EXPECT_NE(fromHandler.find(b), std::string::npos) << c.Type << " " << b.substr(1);
      EXPECT_NE(restored.find(b), std::string::npos) << c.Type << " " << b.substr(1);
    }
    for (const std::string& b : c.FromHandlerToo)
      EXPECT_NE(fromHandler.find(b), std::string::npos) << c.Type << " " << b.substr(1);
    for (const std::string& b : c.Absent) {
      EXPECT_EQ(fromHandler.find(b), std::string::npos) << c.Type << " " << b.substr(1);
      EXPECT_EQ(restored.find(b), std::string::npos) << c.Type << " " << b.substr(1);
    }
    // The next Start overwrites the descriptors and the Terminal, so those of this row have to be
    // closed first.
    Close();
  }
}

}  // namespace
}  // namespace trimlex
