/*
 * Drives ChooseFile and its line editor with scripted keys and checks the screen, the chosen name,
 * the buffers and the tones. The editor takes a typed name; Tab or the right arrow moves to a
 * sorted list of 15 lines a page, where Enter picks and Esc goes back. In Read mode a name with
 * the wrong extension or no regular file behind it brings a message and a new prompt, and an
 * accepted one is read into its buffer. Messages vanish before the call returns, so tests copy the
 * screen from the virtual clock.
 */
#include "buffers/file_chooser.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "host/file_system.h"
#include "host/keys.h"
#include "tests/buffers/chooser_support.h"
#include "tests/support/hang_guard.h"
#include "ui/colours.h"

namespace trimlex {
namespace {

using test::HangGuard;
using test::KeySteps;
using test::TempCurrentDir;
using test::TestProgram;

// One-byte image at 0x0000 (0x55) and the end record.
constexpr std::string_view kImage = ":0100000055AA\r\n:00000001FF\r\n";

struct ListView {
  std::vector<std::string> Names;  // rows 5-19, blank rows left out
  std::string Highlighted;         // the name shown black on light grey, "" for none
};

// Strips trailing blanks only, so the blank that begins messages such as " File not found" is
// kept. An all-blank row gives an empty string, which the loop tests for before it calls back().
std::string Trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ')
    s.pop_back();
  return s;
}

// Columns 67 to 78 hold a name, so a longer one comes back cut to 12 characters. Blank rows are
// skipped, so the number of names is the number of lines in use.
ListView ListOn(const Screen& screen) {
  ListView view;
  for (int y = 5; y <= 19; ++y) {
    const std::string name = Trimmed(TextAt(screen, 67, y, 12));
    if (name.empty()) continue;
    view.Names.push_back(name);
    if (screen.At(67, y).Attr == Attr(Colour::Black, Colour::LightGrey)) view.Highlighted = name;
  }
  return view;
}

std::string Row(const Screen& screen, int y) {
  return Trimmed(TextAt(screen, 1, y, kScreenCols));
}

struct ChooserTest : ::testing::Test {
  TempCurrentDir Dir;
  TestProgram T;
  Program& P = T.p();
  ChooserTest() { P.Shell.Config.ErrorDisplayTime = 2; }
  void MakeFiles(const std::vector<std::string>& names) {
    for (const std::string& n : names)
      Dir.WriteFile(n, std::string(kImage));
  }
  ChoiceMode Mode = ChoiceMode::Read;
  bool Chosen = false;
  // The extension decides which name is set: "HEX" means the hex file's, anything else the
  // encryption file's. Mode has to be changed before the call.
  void Choose(std::string_view extension = "HEX") {
    Chosen = ChooseFile(P.Buffers(), extension == "HEX" ? P.Shell.HexFileName : P.Shell.EncFileName,
                        extension, Mode);
  }
};

std::vector<std::string> Numbered(std::string_view prefix, int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    // The leading zero makes the sorted order the numeric one: without it N10 would come before
    // N2. This holds for up to 100 names.
    names.push_back(std::string(prefix) + (i < 10 ? "0" : "") + std::to_string(i) + ".HEX");
  }
  return names;
}

TEST_F(ChooserTest, ListsTheFirst149MatchingNamesOfTheDirectorySorted) {
  std::vector<std::string> names;
  for (int i = 0; i < 170; ++i) {
    // 37 and 170 share no factor, so i * 37 % 170 gives each number from 0 to 169 once, out of
    // order: 0, 37, 74, 111, 148, 15. Adding 1000 and dropping the first digit pads it to three
    // digits.
    const std::string number = std::to_string(1000 + (i * 37) % 170).substr(1);
    names.push_back(i % 3 ? "F" + number + ".HEX" : "f" + number + ".hex");
  }
  MakeFiles(names);
  MakeFiles({"NOTES.TXT", "KEY.ENC"});
  std::vector<std::string> expected = files::ListMatching("HEX", 1000);
  ASSERT_EQ(expected.size(), 170u);
  // Cut first, then sorted: the chooser keeps the first 149 names as ListMatching gives them, and
  // sorting before the cut would expect the 149 lowest names instead.
  expected.resize(149);
  std::sort(expected.begin(), expected.end());

  Mode = ChoiceMode::NameOnly;
  KeySteps steps(T);
  steps.Plain(key::kTab);
  // 149 names fill nine pages of 15 and leave 14 for the tenth, so nine PgDn after Tab show them
  // all.
  for (int page = 1; page < 10; ++page)
    steps.Extended(key::kPgDn);
  steps.Plain(key::kEsc);  // back to the editor
  steps.Plain(key::kEsc);  // and out
  Choose();

  std::vector<std::string> listed;
  for (size_t i = 0; i < 10; ++i) {
    const ListView view = ListOn(steps.Shot(i));
    EXPECT_EQ(view.Highlighted, view.Names.front()) << "page " << i;
    listed.insert(listed.end(), view.Names.begin(), view.Names.end());
  }
  EXPECT_EQ(listed, expected);
  EXPECT_TRUE(P.Shell.HexFileName.empty());
  EXPECT_FALSE(Chosen);
}

TEST_F(ChooserTest, PopUpShowsTitleAndFirstPageUnhighlightedAndIsClosedAtTheEnd) {
  MakeFiles({"B.ENC", "A.ENC", "C.HEX"});
  const std::string before = DumpText(T.screen());
  KeySteps steps(T);
  steps.Look();
  steps.Plain(key::kTab);
  steps.Plain(key::kEsc);
  steps.Plain(key::kEsc);
  Choose("ENC");

  // The pop-up's frame, colours and the name prompt are on the golden screen file_chooser.
  const Screen& asked = steps.Shot(0);
  EXPECT_EQ(TextAt(asked, 68, 2, 12), "ENC Files   ");
  const ListView first = ListOn(asked);
  EXPECT_EQ(first.Names, (std::vector<std::string>{"A.ENC", "B.ENC"}));
  EXPECT_EQ(first.Highlighted, "");

  // In the list, the prompt row shows where the highlighted file is.
  const Screen& listed = steps.Shot(1);
  EXPECT_EQ(ListOn(listed).Highlighted, "A.ENC");
  EXPECT_EQ(Trimmed(TextAt(listed, 20, 22, 61)), files::CurrentDirectory() + "/A.ENC");
  EXPECT_EQ(listed.At(20, 22).Attr, Attr(Colour::LightGrey, Colour::Black));
  // The highlight goes on for two blank cells after the 12 of the name, to column 80.
  EXPECT_EQ(TextAt(listed, 79, 5, 2), "  ");
  EXPECT_EQ(listed.At(79, 5).Attr, Attr(Colour::Black, Colour::LightGrey));

  // A dumped row is 80 characters and a line break, so 20 * 81 covers rows 1 to 20; the prompt row
  // is checked apart.
  EXPECT_EQ(DumpText(T.screen()).substr(0, 20 * 81), before.substr(0, 20 * 81));
  EXPECT_EQ(Row(T.screen(), 22), "");
  EXPECT_EQ(P.Windows.Depth, 0);
}

TEST_F(ChooserTest, ListKeysPageAndScroll) {
  MakeFiles(Numbered("N", 40));
  Mode = ChoiceMode::NameOnly;
  struct Step {
    bool Extended;
    uint8_t Code;
    std::string First;  // the name on the page's first line
    std::string Highlighted;
    size_t Shown;
  };
  // With 40 names the last full page starts at 40 - 15 = 25, where End goes. Up on a page's first
  // line scrolls by one, N10 to N09, and PgUp from there stops at N00 instead of going 15 back.
  // PgDn from N15 shows the ten names left from N30, and PgDn again, with no page to follow, moves
  // the highlight to the last name.
  const Step script[] = {
      {false, key::kTab, "N00.HEX", "N00.HEX", 15}, {true, key::kDown, "N00.HEX", "N01.HEX", 15},
      {true, key::kUp, "N00.HEX", "N00.HEX", 15},   {true, key::kUp, "N00.HEX", "N00.HEX", 15},
      {true, key::kEnd, "N25.HEX", "N39.HEX", 15},  {true, key::kDown, "N25.HEX", "N39.HEX", 15},
      {true, key::kUp, "N25.HEX", "N38.HEX", 15},   {true, key::kPgUp, "N10.HEX", "N10.HEX", 15},
      {true, key::kUp, "N09.HEX", "N09.HEX", 15},   {true, key::kPgUp, "N00.HEX", "N00.HEX", 15},
      {true, key::kPgDn, "N15.HEX", "N15.HEX", 15}, {true, key::kPgDn, "N30.HEX", "N30.HEX", 10},
      {true, key::kPgDn, "N30.HEX", "N39.HEX", 10}, {true, key::kHome, "N00.HEX", "N00.HEX", 15},
  };
  KeySteps steps(T);
  for (const Step& s : script)
    s.Extended ? steps.Extended(s.Code) : steps.Plain(s.Code);
  for (int i = 0; i < 16; ++i)  // Down past the page's end scrolls by one line
    steps.Extended(key::kDown);
  steps.Plain(key::kEnter);
  Choose();

  for (size_t i = 0; i < std::size(script); ++i) {
    const ListView view = ListOn(steps.Shot(i));
    SCOPED_TRACE("step " + std::to_string(i));
    EXPECT_EQ(view.Names.front(), script[i].First);
    EXPECT_EQ(view.Highlighted, script[i].Highlighted);
    EXPECT_EQ(view.Names.size(), script[i].Shown);
  }
  // Fourteen of the 16 Downs reach the bottom line and the last two scroll, so the page starts at
  // index 16 - 14 = 2.
  const ListView scrolled = ListOn(steps.Shot(std::size(script) + 15));
  EXPECT_EQ(scrolled.Names.front(), "N02.HEX");
  EXPECT_EQ(scrolled.Highlighted, "N16.HEX");
  EXPECT_EQ(steps.Shot(std::size(script) + 15).At(67, 19).Attr,
            Attr(Colour::Black, Colour::LightGrey));
  EXPECT_EQ(P.Shell.HexFileName, "N16.HEX");
  EXPECT_TRUE(Chosen);
}

// With one name more than a page, End must still bring the last name onto the page.
TEST_F(ChooserTest, EndShowsTheLastNameWhenItIsJustBelowThePage) {
  MakeFiles(Numbered("N", 16));
  Mode = ChoiceMode::NameOnly;
  KeySteps steps(T);
  steps.Plain(key::kTab);
  steps.Extended(key::kEnd);
  steps.Extended(key::kUp);
  steps.Plain(key::kEnter);
  Choose();
  const ListView atEnd = ListOn(steps.Shot(1));
  EXPECT_EQ(atEnd.Names.front(), "N01.HEX");
  EXPECT_EQ(atEnd.Highlighted, "N15.HEX");
  EXPECT_EQ(ListOn(steps.Shot(2)).Highlighted, "N14.HEX");
  // Row 20 lies under the last list line; a name drawn there would mean the highlight had left the
  // page.
  EXPECT_EQ(Trimmed(TextAt(steps.Shot(2), 67, 20, 14)), "");
  EXPECT_EQ(P.Shell.HexFileName, "N14.HEX");
}

TEST_F(ChooserTest, LongNamesAreShownCutAndChosenWhole) {
  // In byte order the name that starts with 0x1B comes first and the long one third, so two Downs
  // reach it on row 7.
  MakeFiles({"FIRMWARE_IMAGE_VERSION_2.HEX", "A.HEX", "\x1b[2J.HEX"});
  KeySteps steps(T);
  steps.Plain(key::kTab);
  steps.Extended(key::kDown);
  steps.Extended(key::kDown);
  steps.Plain(key::kEnter);
  Choose();
  EXPECT_EQ(ListOn(steps.Shot(2)).Highlighted, "FIRMWARE_IMA");
  EXPECT_EQ(TextAt(steps.Shot(2), 79, 7, 2), "  ");
  EXPECT_EQ(TextAt(steps.Shot(2), 67, 5, 8), "←[2J.HEX");  // every byte drawn as its glyph
  EXPECT_EQ(P.Shell.HexFileName, "FIRMWARE_IMAGE_VERSION_2.HEX");
  EXPECT_TRUE(Chosen);
}

// A working directory too long for the prompt row is shown by its end, so the line never wraps
// onto the rows below nor scrolls the screen.
TEST_F(ChooserTest, LongDirectoryPathKeepsToThePromptRow) {
  const std::filesystem::path deep =
      std::filesystem::path(Dir.path()) / std::string(40, 'd') / std::string(40, 'e');
  std::filesystem::create_directories(deep);
  std::filesystem::current_path(deep);
  Dir.WriteFile((deep / "A.HEX").string(), std::string(kImage));
  P.Con.WriteAt(1, 25, "status line");
  KeySteps steps(T);
  steps.Plain(key::kTab);
  steps.Plain(key::kEnter);
  Choose();
  const Screen& listed = steps.Shot(0);
  const std::string shown = Trimmed(TextAt(listed, 20, 22, 61));
  // The field has 61 columns, 20 to 80; "..." and the last 57 characters make 60 and leave column
  // 80 empty.
  EXPECT_EQ(shown.size(), 60u);
  EXPECT_EQ(shown.substr(0, 3), "...");
  EXPECT_EQ(shown.substr(shown.size() - 47), "/" + std::string(40, 'e') + "/A.HEX");
  EXPECT_EQ(Row(listed, 23), "");
  EXPECT_EQ(Row(listed, 25), "status line");
  EXPECT_EQ(P.Shell.HexFileName, "A.HEX");
}

TEST_F(ChooserTest, EscInTheListGivesDoAgainWhichF10BringsBack) {
  MakeFiles({"A.HEX", "B.HEX"});
  P.Shell.HexFileName = "A.HEX";
  T.keys().TypeKey(key::kTab);
  T.keys().TypeKey(key::kEsc);         // list left: "Do Again"
  T.keys().TypeExtended(key::kF10);    // gives "Do Again" once more: the editor runs again
  T.keys().TypeExtended(key::kRight);  // the list again
  T.keys().TypeExtended(key::kDown);
  T.keys().TypeKey(key::kEnter);
  Choose();
  EXPECT_EQ(P.Shell.HexFileName, "B.HEX");
  EXPECT_TRUE(Chosen);
  EXPECT_EQ(T.keys().TypedLeft(), 0u);
  // Silence shows that "Do Again" was not looked up as a file name, which would have failed with a
  // tone.
  EXPECT_TRUE(T.Host.Speaker.Tones().empty());
}

TEST_F(ChooserTest, F10BringsBackThePreviousNameAndChoosesIt) {
  MakeFiles({"OLD.HEX"});
  P.Shell.HexFileName = "OLD.HEX";
  // F10 throws away what was typed and accepts the old name at once, so no Enter follows.
  T.keys().Type("NEW");
  T.keys().TypeExtended(key::kF10);
  Choose();
  EXPECT_EQ(P.Shell.HexFileName, "OLD.HEX");
  EXPECT_TRUE(Chosen);
}

TEST_F(ChooserTest, EscOrAnEmptyEnterCancels) {
  MakeFiles({"OLD.HEX"});
  for (const uint8_t k : {key::kEsc, key::kEnter}) {
    TestProgram fresh;
    Program& q = fresh.p();
    q.Shell.HexFileName = "OLD.HEX";
    q.Buf.RomBuffer[0] = 0x12;
    // Before Esc a name that exists is typed, so cancelling has to discard a valid entry; before
    // Enter the line stays empty, which does not bring back the old name.
    if (k == key::kEsc) fresh.keys().Type("OLD.HEX");
    fresh.keys().TypeKey(k);
    EXPECT_FALSE(ChooseFile(q.Buffers(), q.Shell.HexFileName, "HEX", ChoiceMode::Read)) << int{k};
    EXPECT_EQ(q.Shell.HexFileName, "") << int{k};
    EXPECT_EQ(q.Buf.RomBuffer[0], 0x12) << int{k};
    EXPECT_EQ(fresh.keys().TypedLeft(), 0u);
    EXPECT_EQ(q.Windows.Depth, 0);
  }
}

TEST_F(ChooserTest, WrongExtensionIsRefusedAndAskedAgain) {
  MakeFiles({"PROG.TXT", "KEY.ENC"});
  struct Case {
    std::string_view Extension, Typed, Message;
  };
  // All the typed files exist, so the refusal can come from the extension alone.
  for (const Case& c : {Case{"HEX", "PROG.TXT", " HEX file Required"},
                        Case{"ENC", "PROG.TXT", " ENC file Required"},
                        Case{"HEX", "KEY.ENC", " HEX file Required"}}) {
    TestProgram fresh;
    fresh.p().Shell.Config.ErrorDisplayTime = 2;
    fresh.keys().Type(c.Typed);
    fresh.keys().TypeKey(key::kEnter);
    fresh.keys().TypeKey(key::kEsc);
    std::string seen;
    // 300 ms lies after the 200 ms tone and before the message is cleared.
    fresh.Host.Clock.Schedule(300'000, [&] { seen = Trimmed(TextAt(fresh.screen(), 20, 22, 61)); });
    std::string name;
    EXPECT_FALSE(ChooseFile(fresh.p().Buffers(), name, c.Extension, ChoiceMode::Read));
    EXPECT_EQ(seen, c.Message) << c.Typed;
    ASSERT_FALSE(fresh.Host.Speaker.Tones().empty());
    EXPECT_EQ(fresh.Host.Speaker.Tones()[0].Hz, 1000);
    EXPECT_EQ(fresh.Host.Speaker.Tones()[0].DurationMs(), 200);
    EXPECT_EQ(fresh.keys().TypedLeft(), 0u);
  }
}

TEST_F(ChooserTest, MissingFileIsReportedAndTheNameEmptied) {
  MakeFiles({"THERE.HEX"});
  T.keys().Type("MISSING.HEX\r");
  // The second name is typed ahead and comes out as it stands, so nothing of the refused one is
  // left in the line.
  T.keys().Type("THERE.HEX\r");
  std::string seen;
  T.Host.Clock.Schedule(300'000, [&] { seen = Trimmed(T.Text(20, 22, 61)); });
  Choose();
  EXPECT_EQ(seen, " File not found");
  EXPECT_EQ(T.Host.Speaker.Tones().at(0).Hz, 1000);
  EXPECT_EQ(P.Shell.HexFileName, "THERE.HEX");
  EXPECT_TRUE(Chosen);
}

TEST_F(ChooserTest, ANameThatIsNoRegularFileIsNotFound) {
  const HangGuard guard;  // the FIFO's open used to wait for a writer for ever
  ASSERT_EQ(mkfifo("FIFO.HEX", 0600), 0);
  // The chooser has to judge what the link leads to: reading /dev/zero would not reach an end.
  ASSERT_EQ(symlink("/dev/zero", "ZERO.HEX"), 0);
  for (const char* typed : {"FIFO\r", "ZERO.HEX\r"}) {
    TestProgram fresh;
    fresh.p().Shell.Config.ErrorDisplayTime = 2;
    fresh.keys().Type(typed);
    fresh.keys().TypeKey('\x1B');
    std::string seen;
    fresh.Host.Clock.Schedule(300'000, [&] { seen = Trimmed(fresh.Text(20, 22, 61)); });
    EXPECT_FALSE(
        ChooseFile(fresh.p().Buffers(), fresh.p().Shell.HexFileName, "HEX", ChoiceMode::Read))
        << typed;
    EXPECT_EQ(seen, " File not found") << typed;
  }
}

TEST_F(ChooserTest, NameOnlyChoiceStoresAMissingNameWithoutReading) {
  P.Buf.RomBuffer[0] = 0x12;
  std::string startUpName;
  T.keys().Type("LATER.HEX\r");
  // The name goes to the string passed in, so the shell's own HexFileName stays empty.
  EXPECT_TRUE(ChooseFile(P.Buffers(), startUpName, "HEX", ChoiceMode::NameOnly));
  EXPECT_EQ(startUpName, "LATER.HEX");
  EXPECT_EQ(P.Shell.HexFileName, "");
  EXPECT_EQ(P.Buf.RomBuffer[0], 0x12);
  EXPECT_TRUE(T.Host.Speaker.Tones().empty());
}

TEST_F(ChooserTest, TypedNameFindsAFileWhoseCaseDiffersOnDisk) {
  MakeFiles({"lower.hex", "UPPER.HEX"});
  T.keys().Type("LOWER.HEX\r");
  Choose();
  // The name is kept in capitals as typed and not as the directory spells it.
  EXPECT_EQ(P.Shell.HexFileName, "LOWER.HEX");
  EXPECT_TRUE(Chosen);
  EXPECT_TRUE(T.Host.Speaker.Tones().empty());
}

TEST_F(ChooserTest, LowerCaseTypedNameFindsAnUpperCaseFile) {
  MakeFiles({"UPPER.HEX"});
  T.keys().Type("upper.hex\r");
  Choose();
  // The capitals come from ChooseFile: InputLine returns small letters as typed, as its "AbC~"
  // case shows.
  EXPECT_EQ(P.Shell.HexFileName, "UPPER.HEX");
  EXPECT_TRUE(Chosen);
}

TEST_F(ChooserTest, NameWithoutExtensionGetsTheChoosersOwn) {
  MakeFiles({"PROG.HEX", "PROG.ENC"});
  for (const std::string_view e : {"HEX", "ENC"}) {
    TestProgram fresh;
    std::string name;
    fresh.keys().Type("prog\r");
    ChooseFile(fresh.p().Buffers(), name, e, ChoiceMode::NameOnly);
    EXPECT_EQ(name, "PROG." + std::string(e));
  }
}

TEST_F(ChooserTest, ChosenFilesAreReadIntoTheirBuffers) {
  MakeFiles({"PROG.HEX"});
  Dir.WriteFile("KEY.ENC", ":0100000042BD\r\n:00000001FF\r\n");
  T.keys().Type("PROG.HEX\r");
  Choose();
  EXPECT_EQ(P.Buf.RomBuffer[0], 0x55);
  T.keys().Type("KEY.ENC\r");
  Choose("ENC");
  EXPECT_EQ(P.Shell.EncFileName, "KEY.ENC");
  EXPECT_EQ(P.Buf.EncryptionBuffer[0], 0x42);
  EXPECT_FALSE(P.Buf.EncBufferEmpty);
}

struct Keystroke {
  bool Extended;
  uint8_t Code;
};

TEST(InputLine, EditingKeys) {
  struct Case {
    std::string_view Title;
    std::vector<Keystroke> Keys;
    std::string Text;
    bool List;
    std::string Shown;  // row 22 from column 20
  };
  auto chars = [](std::string_view s) {
    std::vector<Keystroke> k;
    for (char c : s)
      k.push_back({false, static_cast<uint8_t>(c)});
    return k;
  };
  auto plus = [](std::vector<Keystroke> a, std::vector<Keystroke> b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const Keystroke enter{false, key::kEnter};
  // Three of the 60 X are dropped at the limit, yet Enter still counts. A backspace on an empty
  // line does nothing. 0x7E is taken and 0x7F is not. After Esc and F10 the text differs from the
  // row, because the row keeps what was typed.
  const Case cases[] = {
      {"blank and star ignored", chars("A b*C~\r"), "AbC~", false, "AbC~"},
      {"limit of 57", plus(chars(std::string(60, 'X')), {enter}), std::string(57, 'X'), false,
       std::string(57, 'X')},
      {"backspace", chars("ABC\bD\r"), "ABD", false, "ABD"},
      {"backspace at the start", chars("AB\b\b\bC\r"), "C", false, "C"},
      {"tab asks for the list", chars("AB\t"), "AB", true, "AB"},
      {"right arrow asks for the list", plus(chars("AB"), {{true, key::kRight}}), "AB", true, "AB"},
      {"escape empties", chars("AB\x1b"), "", false, "AB"},
      {"F10 gives the previous text", plus(chars("AB"), {{true, key::kF10}}), "OLD.HEX", false,
       "AB"},
      {"other keys ignored", plus({{true, key::kUp}, {false, 0x7F}, {false, 0x01}}, chars("Z\r")),
       "Z", false, "Z"},
      {"help takes the key that closes it", chars("A?QB\r"), "AB", false, "AB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Title));
    TestProgram t;
    for (const Keystroke& k : c.Keys)
      k.Extended ? t.keys().TypeExtended(k.Code) : t.keys().TypeKey(k.Code);
    t.p().Con.GotoXY(20, 22);
    // The text goes in as the previous entry and comes out as the new one; it is not put on the
    // row, so typing starts on an empty line.
    std::string text = "OLD.HEX";
    EXPECT_EQ(InputLine(t.p().Ui, text, HelpTopic::HexFileName), c.List);
    EXPECT_EQ(text, c.Text);
    EXPECT_EQ(Trimmed(t.Text(20, 22, 61)), c.Shown);
    EXPECT_EQ(t.keys().TypedLeft(), 0u);
  }
}

}  // namespace
}  // namespace trimlex
