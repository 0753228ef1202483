/*
 * Tests help on two levels: the texts in the code are compared with a fixture file, and ShowHelp
 * runs on a headless program to see what it draws and what it leaves behind. The fixture is parsed
 * once and shared. ScreenDuringHelp copies the screen while help is up, and the drawing tests
 * compare that copy with the layout and lines expected for the topic number. The later tests look
 * at the state after help returns: the unread key, the window stack, the screen beneath, the
 * cursor and the colours.
 */
#include "ui/help.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "host/keys.h"
#include "tests/support/test_program.h"
#include "ui/colours.h"
#include "ui/help_texts.h"
#include "ui/windows.h"

namespace trimlex {
namespace {

using test::TestProgram;
using Lines = std::vector<std::string>;

constexpr int kAdaptorList = 74;

// The expected texts: a "topic N" header, then each line between '|' characters; "\x10" stands
// for the byte 0x10. The adaptor list is ours and is checked on its own.
std::map<int, Lines> ReadExpectedTopics() {
  std::ifstream in(TRIMLEX_FIXTURES "/help_topics.txt");
  std::map<int, Lines> topics;
  Lines* current = nullptr;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("topic ", 0) == 0) {
      // The entry exists from its header on, so a topic without lines is still in the map. The
      // pointer stays valid because inserting into a std::map does not move its elements.
      current = &topics[std::stoi(line.substr(6))];
    } else if (!line.empty() && line[0] == '|') {
      // The length check rejects a lone '|', which would otherwise pass as both opening and
      // closing mark. A text line before the first header is reported here and then dropped.
      EXPECT_TRUE(current != nullptr && line.size() >= 2 && line.back() == '|') << line;
      std::string text = line.substr(1, line.size() - 2);
      // Each pass turns the four characters of the escape into one byte, so the search can restart
      // from the beginning and still ends.
      for (size_t at; (at = text.find("\\x10")) != std::string::npos;)
        text.replace(at, 4, "\x10");
      if (current != nullptr) current->push_back(text);
    }
  }
  return topics;
}

// The function-local static reads the fixture on the first call; later calls return the same map.
const std::map<int, Lines>& ExpectedTopics() {
  static const std::map<int, Lines> topics = ReadExpectedTopics();
  return topics;
}

Lines CodeLines(int topic) {
  const auto lines = HelpTopicLines(topic);
  return Lines(lines.begin(), lines.end());
}

// For the adaptor list the code's own lines are the expectation, so a comparison checks how they
// are shown, not what they say. For a topic the fixture lacks, at() throws.
Lines ExpectedLines(int topic) {
  if (topic == kAdaptorList) return CodeLines(topic);
  return ExpectedTopics().at(topic);
}

// Where each topic's window belongs: the configuration menu's topics at the lower right, the
// adaptor list wide, every other topic small.
struct Layout {
  int X1, Y1, X2, Y2, TitleX;
  // Width and height leave out the frame: {2, 2, 48, 12} gives 48 - 2 - 1 = 45 columns and 12 - 2
  // - 1 = 9 rows for text.
  int Width() const { return X2 - X1 - 1; }
  int Height() const { return Y2 - Y1 - 1; }
};

Layout ExpectedLayout(int topic) {
  constexpr int kLowerRight[] = {21, 22, 23, 24, 25, 26, 43, 45, 46, 50};
  if (std::ranges::find(kLowerRight, topic) != std::end(kLowerRight)) return {33, 14, 79, 24, 52};
  if (topic == kAdaptorList) return {2, 2, 80, 18, 31};
  return {2, 2, 48, 12, 21};
}

// Shows topic number `topic` and closes it with a key; returns the screen as it was while the
// help waited. The tests go by number, as the fixture does, numbers without text included.
Screen ScreenDuringHelp(TestProgram& t, int topic) {
  Screen seen;
  // The callback holds references to locals, so it has to run before this function returns. If it
  // never ran, the caller would get a default-constructed Screen.
  t.Host.Clock.Schedule(t.Host.Clock.NowUs(), [&] { seen = t.screen(); });
  // The key is queued before the call because ShowHelp does not return until it has one.
  t.keys().Type("x");
  ShowHelp(t.p().Ui, static_cast<HelpTopic>(topic));
  return seen;
}

// The text area shows `lines` from its top-left, light cyan, the rest of the area blank yellow.
void ExpectAreaShows(const Screen& seen, const Layout& w, const Lines& lines) {
  // The loop covers the full height, so rows below the last line are checked to be blank too.
  for (int r = 0; r < w.Height(); ++r) {
    const std::string text =
        r < static_cast<int>(lines.size()) ? lines[static_cast<size_t>(r)] : "";
    std::string padded = text;
    padded.resize(static_cast<size_t>(w.Width()), ' ');
    const int y = w.Y1 + 1 + r;
    EXPECT_EQ(BytesAt(seen, w.X1 + 1, y, w.Width()), padded) << "row " << y;
    for (int c = 0; c < w.Width(); ++c) {
      // The colour follows the length of the line, not its characters: with 10 characters in a
      // 45-column area, columns 0 to 9 are light cyan, inner spaces included, and 10 to 44 are
      // yellow.
      const uint8_t want = c < static_cast<int>(text.size())
                               ? Attr(Colour::LightCyan, Colour::Black)
                               : Attr(Colour::Yellow, Colour::Black);
      // A failed ASSERT leaves only this helper at the first wrong cell; the calling test goes on.
      ASSERT_EQ(seen.At(w.X1 + 1 + c, y).Attr, want) << "cell " << w.X1 + 1 + c << "," << y;
    }
  }
}

TEST(HelpTexts, EveryTopicMatchesTheExpectedText) {
  const auto& expected = ExpectedTopics();
  for (int topic = kFirstHelpTopic; topic <= kLastHelpTopic; ++topic) {
    if (topic == kAdaptorList) continue;
    ASSERT_TRUE(expected.contains(topic)) << "fixture lacks topic " << topic;
    EXPECT_EQ(CodeLines(topic), expected.at(topic)) << "topic " << topic;
  }
  // Numbers without help text, a negative one among them, must give an empty list.
  for (int topic : {17, 18, 30, 35, 40, 47, 73, 0, -1, 78, 255})
    EXPECT_TRUE(HelpTopicLines(topic).empty()) << topic;
}

TEST(HelpTexts, AdaptorListNamesEveryAdaptorAndHowTheyFit) {
  const Lines lines = CodeLines(kAdaptorList);
  // 15 lines of 77 characters is what the wide window {2, 2, 80, 18} holds inside its frame.
  ASSERT_LE(lines.size(), 15u);
  std::string all;
  for (const std::string& line : lines) {
    EXPECT_LE(line.size(), 77u) << line;
    for (char c : line)
      EXPECT_TRUE(c >= ' ' && c <= '~') << line;
    // The line break keeps a name from being found across two lines; each must stand whole on one.
    all += line + "\n";
  }
  for (const char* fits : {"QM9X400", "QM9X490", "QM3660", "QM3690", "QM3X690", "80 pin QFP",
                           "68 pin PLCC", "44 pin QFP", "TRIMLEX8 40 pin DIL"})
    EXPECT_NE(all.find(fits), std::string::npos) << fits;
}

// The coordinates are written out here instead of taken from ExpectedLayout, so the two check each
// other. The frame bytes are the double-line top-left and bottom-right corners of CP437.
TEST(ShowHelp, EachLayoutOpensWhereItBelongs) {
  struct Case {
    int Topic;
    int FrameX1, FrameY1, FrameX2, FrameY2, TitleX;
    int TextY;
    std::string FirstText;
  };
  const Case cases[] = {
      {22, 33, 14, 79, 24, 52, 15, "SELECT COMM PORT"},
      {27, 2, 2, 48, 12, 21, 3, "PROMPT ON EXIT"},
      {kAdaptorList, 2, 2, 80, 18, 31, 3, std::string(CodeLines(kAdaptorList)[0])},
      // Topic 1 begins with an empty line: its text starts on the window's second text row.
      {1, 2, 2, 48, 12, 21, 4, "   Press the <space bar> until the desired"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("topic " + std::to_string(c.Topic));
    TestProgram t;
    const Screen seen = ScreenDuringHelp(t, c.Topic);
    EXPECT_EQ(BytesAt(seen, c.FrameX1, c.FrameY1, 1), "\xC9");
    EXPECT_EQ(BytesAt(seen, c.FrameX2, c.FrameY2, 1), "\xBC");
    EXPECT_EQ(TextAt(seen, c.TitleX, c.FrameY1, 6), " Help ");
    EXPECT_EQ(TextAt(seen, c.FrameX1 + 1, c.TextY, static_cast<int>(c.FirstText.size())),
              c.FirstText);
    // Holds for topic 1, whose text is on row 4 under a frame at row 2: row 3 must then be blank
    // across the window.
    if (c.TextY > c.FrameY1 + 1) {
      EXPECT_EQ(TextAt(seen, c.FrameX1 + 1, c.FrameY1 + 1, c.FrameX2 - c.FrameX1 - 1),
                std::string(static_cast<size_t>(c.FrameX2 - c.FrameX1 - 1), ' '));
    }
  }
}

TEST(ShowHelp, EveryTopicFitsItsWindowInTheHelpColours) {
  for (int topic = kFirstHelpTopic; topic <= kLastHelpTopic; ++topic) {
    SCOPED_TRACE("topic " + std::to_string(topic));
    const Layout w = ExpectedLayout(topic);
    const Lines lines = ExpectedLines(topic);
    // The size checks come first because ExpectAreaShows stops at the window's height and cuts a
    // line to its width, so excess text could go unnoticed there.
    ASSERT_LE(static_cast<int>(lines.size()), w.Height());
    for (const std::string& line : lines)
      ASSERT_LE(static_cast<int>(line.size()), w.Width()) << line;

    TestProgram t;
    const Screen before = t.screen();
    const Screen seen = ScreenDuringHelp(t, topic);
    ExpectAreaShows(seen, w, lines);
    EXPECT_EQ(BytesAt(seen, w.TitleX, w.Y1, 6), " Help ");
    for (int x = w.TitleX; x < w.TitleX + 6; ++x)
      EXPECT_EQ(seen.At(x, w.Y1).Attr, Attr(Colour::Yellow, Colour::Black));
    // The frame is whole, in red, around the area; nothing outside it is touched.
    for (int y = 1; y <= kScreenRows; ++y) {
      for (int x = 1; x <= kScreenCols; ++x) {
        const bool inside = x >= w.X1 && x <= w.X2 && y >= w.Y1 && y <= w.Y2;
        const bool frame = inside && (x == w.X1 || x == w.X2 || y == w.Y1 || y == w.Y2);
        // The title replaces six cells of the top frame line, columns 21 to 26 for a small window,
        // and they are excluded from the red check.
        const bool title = y == w.Y1 && x >= w.TitleX && x < w.TitleX + 6;
        if (!inside) {
          ASSERT_EQ(seen.At(x, y), before.At(x, y)) << x << "," << y;
        } else if (frame && !title) {
          ASSERT_EQ(seen.At(x, y).Attr, Attr(Colour::Red, Colour::Black)) << x << "," << y;
          ASSERT_NE(seen.At(x, y).Ch, ' ') << x << "," << y;
        }
      }
    }
  }
}

TEST(ShowHelp, TheClosingKeyIsLeftForTheCaller) {
  struct Case {
    uint8_t Code;
    bool Extended;
  };
  for (const Case& c : {Case{'x', false}, Case{key::kEsc, false}, Case{key::kF1, true}}) {
    SCOPED_TRACE(c.Code);
    TestProgram t;
    if (c.Extended) {
      t.keys().TypeExtended(c.Code);
    } else {
      t.keys().TypeKey(c.Code);
    }
    ShowHelp(t.p().Ui, HelpTopic::Program);
    EXPECT_EQ(t.p().Windows.Depth, 0);
    if (c.Extended) {
      // An extended key reads as two values, a 0 and then its code, and both must still be
      // waiting.
      EXPECT_EQ(t.p().Con.ReadKey(), 0);
    }
    EXPECT_EQ(t.p().Con.ReadKey(), c.Code);
    // Nothing may follow the key, so help has neither taken it nor added one.
    EXPECT_FALSE(t.p().Con.KeyPressed());
  }
}

TEST(ShowHelp, RefusedWindowShowsNothingAndDoesNotWait) {
  TestProgram t;
  Program& p = t.p();
  for (int i = 0; i < WindowStack::kMaxDepth; ++i) {
    // Starting from true shows that OpenWindow itself cleared the flag. Filling the stack to its
    // limit makes it refuse the window that help asks for next.
    bool failed = true;
    OpenWindow(p.Ui, 50 + i, 3 + i, 78, 23, Colour::White, Colour::Blue, Colour::White,
               Colour::Blue, failed);
    ASSERT_FALSE(failed);
  }
  const std::string text = DumpText(t.screen());
  const std::string attrs = DumpAttrs(t.screen());
  const WindowRect window = p.Con.CurrentWindow();

  EXPECT_NO_THROW(ShowHelp(
      p.Ui, HelpTopic::ConfigPromptOnExit));  // no key is scripted: a wait would end the script

  EXPECT_EQ(DumpText(t.screen()), text);
  EXPECT_EQ(DumpAttrs(t.screen()), attrs);
  EXPECT_EQ(p.Con.CurrentWindow(), window);
  EXPECT_EQ(p.Windows.Depth, WindowStack::kMaxDepth);
  ASSERT_EQ(t.Host.Speaker.Tones().size(), 3u);  // the window manager's beep
}

TEST(ShowHelp, TheScreenBeneathIsRestoredExactly) {
  for (int topic : {27, 22, kAdaptorList}) {
    SCOPED_TRACE("topic " + std::to_string(topic));
    TestProgram t;
    Program& p = t.p();
    for (int y = 1; y <= kScreenRows; ++y) {
      p.Con.TextColor(y % 16);
      p.Con.TextBackground(y % 8);
      // Neighbouring rows differ in letter and colours, so a row put back in the wrong place shows
      // up in the dumps. Row 1 is 'b', row 25 is 'z' and leaves its last cell unwritten.
      p.Con.WriteAt(1, y, std::string(y == kScreenRows ? 79 : 80, static_cast<char>('a' + y)));
    }
    // Help opens over another pop-up, which must be current again afterwards.
    bool failed = true;
    // This pop-up overlaps each of the help windows only in part, so help covers some of it and
    // some of the screen around it.
    OpenWindow(p.Ui, 10, 5, 60, 20, Colour::Black, Colour::LightGrey, Colour::Black, Colour::Black,
               failed);
    ASSERT_FALSE(failed);
    p.Con.Write("a menu beneath the help");
    p.Con.TextColor(Colour::Blue);
    p.Con.GotoXY(4, 6);
    const std::string text = DumpText(t.screen());
    const std::string attrs = DumpAttrs(t.screen());
    const uint8_t attr = p.Con.TextAttr();
    const WindowRect window = p.Con.CurrentWindow();

    // The returned copy is not needed; the call is made for opening and closing help.
    ScreenDuringHelp(t, topic);

    EXPECT_EQ(DumpText(t.screen()), text);
    EXPECT_EQ(DumpAttrs(t.screen()), attrs);
    EXPECT_EQ(p.Con.TextAttr(), attr);
    EXPECT_EQ(p.Con.CurrentWindow(), window);
    EXPECT_EQ(p.Con.WhereX(), 4);
    EXPECT_EQ(p.Con.WhereY(), 6);
    EXPECT_EQ(p.Windows.Depth, 1);
  }
}

TEST(ShowHelp, GivesBackTheWindowCursorAndColourItFound) {
  // The caller's console window need not be the interior of the innermost pop-up: the file
  // chooser works on the whole screen while its list stays open.
  struct Case {
    const char* What;
    bool PopUp;
    WindowRect Window;
    int X, Y;
  };
  const Case cases[] = {
      {"whole screen over a pop-up", true, {1, 1, 80, 25}, 20, 22},
      {"part of the screen over a pop-up", true, {67, 5, 80, 20}, 3, 7},
      {"part of the screen, no pop-up", false, {5, 3, 40, 12}, 6, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TestProgram t;
    Program& p = t.p();
    bool failed = true;
    if (c.PopUp)
      OpenWindow(p.Ui, 67, 1, 80, 20, Colour::Yellow, Colour::Black, Colour::Black, Colour::Black,
                 failed);
    // Without a pop-up the flag keeps its initial true, so one check serves both kinds of case.
    ASSERT_EQ(failed, !c.PopUp);
    p.Con.Window(c.Window.X1, c.Window.Y1, c.Window.X2, c.Window.Y2);
    // The position counts from the window's top-left corner, so the window is set first: 6,2 in
    // {5, 3, 40, 12} is screen cell 10,4.
    p.Con.GotoXY(c.X, c.Y);
    p.Con.TextColor(Colour::LightCyan);
    p.Con.TextBackground(Colour::Blue);
    const uint8_t attr = p.Con.TextAttr();

    ScreenDuringHelp(t, 48);

    EXPECT_EQ(p.Con.CurrentWindow(), c.Window);
    EXPECT_EQ(p.Con.WhereX(), c.X);
    EXPECT_EQ(p.Con.WhereY(), c.Y);
    EXPECT_EQ(p.Con.TextAttr(), attr);
    // Help must take off only its own window and leave the caller's pop-up open.
    EXPECT_EQ(p.Windows.Depth, c.PopUp ? 1 : 0);
  }
}

}  // namespace
}  // namespace trimlex
