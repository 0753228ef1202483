/*
 * Drives the file chooser and its line editor with scripted keys and checks what ends up on the
 * screen, in the shell's fields and in the buffers. The keys are queued before ChooseFile or
 * InputLine is called, because the call returns only once the script has led it to an end. Screens
 * from the middle of a run come from KeySteps shots or from a callback scheduled on the clock.
 * Most tests first write their files into the fixture's directory. Loops over cases create a fresh
 * TestProgram per pass, so that keys, tones and flags do not carry over.
 */
#include "buffers/file_chooser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "host/file_system.h"
#include "host/keys.h"
#include "tests/chooser/chooser_support.h"
#include "ui/colours.h"

namespace trimlex {
namespace {

using test::KeySteps;
using test::TempCurrentDir;
using test::TestProgram;

// One-byte image at 0x0000 (0x55) and the end record.
constexpr std::string_view kImage = ":0100000055AA\r\n:00000001FF\r\n";

struct ListView {
  std::vector<std::string> names;  // rows 5-19, blank rows left out
  std::string highlighted;         // the name shown black on light grey, "" for none
};

// Strips blanks from the end only. The blank that prompts and messages begin with stays, so
// expected texts such as " File not found" must carry it. A row of blanks becomes "".
std::string Trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ')
    s.pop_back();
  return s;
}

// Reads the list as drawn: twelve columns from column 67, so a longer name comes back cut. Blank
// rows are skipped, hence names.size() is the number of rows in use. The first cell of a row
// decides whether its name counts as highlighted.
ListView ListOn(const Screen& screen) {
  ListView view;
  for (int y = 5; y <= 19; ++y) {
    const std::string name = Trimmed(TextAt(screen, 67, y, 12));
    if (name.empty()) continue;
    view.names.push_back(name);
    if (screen.At(67, y).attr == Attr(Black, LightGrey)) view.highlighted = name;
  }
  return view;
}

std::string Row(const Screen& screen, int y) {
  return Trimmed(TextAt(screen, 1, y, kScreenCols));
}

struct ChooserTest : ::testing::Test {
  TempCurrentDir dir;
  TestProgram t;
  // Refers into t, so t must be declared first: members are initialised in the order of their
  // declaration.
  Program& p = t.p();
  ChooserTest() { p.shell.Config.ErrorDisplayTime = 2; }
  // Each file gets kImage, so a choice that also reads its file leaves 0x55 in the first byte of
  // the buffer.
  void MakeFiles(const std::vector<std::string>& names) {
    for (const std::string& n : names)
      dir.WriteFile(n, std::string(kImage));
  }
  // ChooseFile writes its result into the name it is handed. Any extension other than "HEX"
  // selects EncFileName here.
  void Choose(std::string_view extension = "HEX") {
    ChooseFile(p, extension == "HEX" ? p.shell.HexFileName : p.shell.EncFileName, extension);
  }
};

// Padding to two digits makes text order equal number order for counts up to 100: Numbered("N",
// 40) runs from N00.HEX to N39.HEX.
std::vector<std::string> Numbered(std::string_view prefix, int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    names.push_back(std::string(prefix) + (i < 10 ? "0" : "") + std::to_string(i) + ".HEX");
  }
  return names;
}

TEST_F(ChooserTest, ListsTheFirst149MatchingNamesOfTheDirectorySorted) {
  std::vector<std::string> names;
  // 37 and 170 have no common factor, so (i * 37) % 170 gives each number from 0 to 169 once, in
  // scattered order. Adding 1000 and dropping the first digit pads to three digits: i = 5 gives
  // 15, then 1015, then "015". Every third name is lower case, so the extension has to match in
  // either case.
  for (int i = 0; i < 170; ++i) {
    const std::string number = std::to_string(1000 + (i * 37) % 170).substr(1);
    names.push_back(i % 3 ? "F" + number + ".HEX" : "f" + number + ".hex");
  }
  MakeFiles(names);
  MakeFiles({"NOTES.TXT", "KEY.ENC"});
  std::vector<std::string> expected = files::ListMatching("HEX", 1000);
  ASSERT_EQ(expected.size(), 170u);
  // The cut comes before the sort: the chooser is expected to keep the first 149 names in the
  // order ListMatching returns them and to sort only those. Swapping the two steps could expect a
  // different set of names.
  expected.resize(149);
  std::sort(expected.begin(), expected.end());

  p.buf.NameOnlyChoice = true;
  KeySteps steps(t);
  steps.Plain(key::kTab);
  // 149 names fill nine pages of 15 rows and 14 rows of a tenth (9 * 15 = 135), so Tab and nine
  // PgDn keys show them all.
  for (int page = 1; page < 10; ++page)
    steps.Extended(key::kPgDn);
  steps.Plain(key::kEsc);  // back to the editor
  steps.Plain(key::kEsc);  // and out
  Choose();

  std::vector<std::string> listed;
  for (size_t i = 0; i < 10; ++i) {
    // Shot(i) is the screen after step i, counted from 0. Tab gave page 0 and the PgDn keys gave
    // pages 1 to 9.
    const ListView view = ListOn(steps.Shot(i));
    EXPECT_EQ(view.highlighted, view.names.front()) << "page " << i;
    listed.insert(listed.end(), view.names.begin(), view.names.end());
  }
  EXPECT_EQ(listed, expected);
  EXPECT_TRUE(p.shell.HexFileName.empty());
  EXPECT_FALSE(p.shell.HexFilePreset);
}

TEST_F(ChooserTest, PopUpShowsTitleAndFirstPageUnhighlightedAndIsClosedAtTheEnd) {
  MakeFiles({"B.ENC", "A.ENC", "C.HEX"});
  const std::string before = DumpText(t.screen());
  KeySteps steps(t);
  // Look takes a shot without sending a key, so shot 0 shows the pop-up while the prompt still
  // waits, and Tab becomes shot 1.
  steps.Look();
  steps.Plain(key::kTab);
  steps.Plain(key::kEsc);
  steps.Plain(key::kEsc);
  Choose("ENC");

  const Screen& asked = steps.Shot(0);
  EXPECT_EQ(TextAt(asked, 67, 1, 3), "╔══");
  // The frame is drawn black on black: its characters are in the screen cells, but the user does
  // not see them.
  EXPECT_EQ(asked.At(67, 1).attr, Attr(Black, Black));
  EXPECT_EQ(TextAt(asked, 68, 2, 12), "ENC Files   ");
  EXPECT_EQ(TextAt(asked, 68, 3, 12), "~~~~~~~~~   ");
  EXPECT_EQ(asked.At(68, 2).attr, Attr(Yellow, Black));
  const ListView first = ListOn(asked);
  EXPECT_EQ(first.names, (std::vector<std::string>{"A.ENC", "B.ENC"}));
  EXPECT_EQ(first.highlighted, "");
  EXPECT_EQ(Row(asked, 22), " Enter File Name :");
  EXPECT_EQ(asked.At(1, 22).attr, Attr(Black, LightGrey));

  // In the list, the prompt row shows where the highlighted file is.
  const Screen& listed = steps.Shot(1);
  EXPECT_EQ(ListOn(listed).highlighted, "A.ENC");
  EXPECT_EQ(Trimmed(TextAt(listed, 20, 22, 61)), files::CurrentDirectory() + "/A.ENC");
  EXPECT_EQ(listed.At(20, 22).attr, Attr(LightGrey, Black));
  // The highlight bar runs on past the twelve name columns, so column 79 is blank but grey.
  EXPECT_EQ(TextAt(listed, 79, 5, 2), "  ");
  EXPECT_EQ(listed.At(79, 5).attr, Attr(Black, LightGrey));

  // Only the start of the dump is compared with the one taken before the call. The prompt row lies
  // lower and is checked on its own.
  EXPECT_EQ(DumpText(t.screen()).substr(0, 20 * 81), before.substr(0, 20 * 81));
  EXPECT_EQ(Row(t.screen(), 22), "");
  EXPECT_EQ(p.windows.Depth, 0);
}

TEST_F(ChooserTest, ListKeysPageAndScroll) {
  MakeFiles(Numbered("N", 40));
  p.buf.NameOnlyChoice = true;
  // One key and the list expected after it. The position in the script is also the number of the
  // shot.
  struct Step {
    bool extended;
    uint8_t code;
    std::string first;  // the name on the page's first line
    std::string highlighted;
    size_t shown;
  };
  // With 40 names, End fills the page from 40 - 15 = 25. PgUp goes 25, 10, then stops at 0, and
  // puts the highlight on the first row. PgDn may leave a short page, N30 to N39. Pressed again
  // there, it keeps the page and moves the highlight to the last name. Up on the first row scrolls
  // by one line, N10 to N09, and does nothing at N00.
  const Step script[] = {
      {false, key::kTab, "N00.HEX", "N00.HEX", 15}, {true, key::kDown, "N00.HEX", "N01.HEX", 15},
      {true, key::kUp, "N00.HEX", "N00.HEX", 15},   {true, key::kUp, "N00.HEX", "N00.HEX", 15},
      {true, key::kEnd, "N25.HEX", "N39.HEX", 15},  {true, key::kDown, "N25.HEX", "N39.HEX", 15},
      {true, key::kUp, "N25.HEX", "N38.HEX", 15},   {true, key::kPgUp, "N10.HEX", "N10.HEX", 15},
      {true, key::kUp, "N09.HEX", "N09.HEX", 15},   {true, key::kPgUp, "N00.HEX", "N00.HEX", 15},
      {true, key::kPgDn, "N15.HEX", "N15.HEX", 15}, {true, key::kPgDn, "N30.HEX", "N30.HEX", 10},
      {true, key::kPgDn, "N30.HEX", "N39.HEX", 10}, {true, key::kHome, "N00.HEX", "N00.HEX", 15},
  };
  KeySteps steps(t);
  for (const Step& s : script)
    s.extended ? steps.Extended(s.code) : steps.Plain(s.code);
  for (int i = 0; i < 16; ++i)  // Down past the page's end scrolls by one line
    steps.Extended(key::kDown);
  steps.Plain(key::kEnter);
  Choose();

  for (size_t i = 0; i < std::size(script); ++i) {
    const ListView view = ListOn(steps.Shot(i));
    SCOPED_TRACE("step " + std::to_string(i));
    EXPECT_EQ(view.names.front(), script[i].first);
    EXPECT_EQ(view.highlighted, script[i].highlighted);
    EXPECT_EQ(view.names.size(), script[i].shown);
  }
  // The script ended on Home, at N00. Fourteen Down keys reach N14 on row 19, the last row, and
  // the other two scroll, so the page starts at N02 with N16 highlighted. The highlight stays on
  // row 19.
  const ListView scrolled = ListOn(steps.Shot(std::size(script) + 15));
  EXPECT_EQ(scrolled.names.front(), "N02.HEX");
  EXPECT_EQ(scrolled.highlighted, "N16.HEX");
  EXPECT_EQ(steps.Shot(std::size(script) + 15).At(67, 19).attr, Attr(Black, LightGrey));
  EXPECT_EQ(p.shell.HexFileName, "N16.HEX");
  EXPECT_TRUE(p.shell.HexFilePreset);
}

// With one name more than a page, End must still bring the last name onto the page.
TEST_F(ChooserTest, EndShowsTheLastNameWhenItIsJustBelowThePage) {
  // Sixteen names leave one below the first page, so End has to scroll by a single line, to a page
  // from N01 to N15.
  MakeFiles(Numbered("N", 16));
  p.buf.NameOnlyChoice = true;
  KeySteps steps(t);
  steps.Plain(key::kTab);
  steps.Extended(key::kEnd);
  steps.Extended(key::kUp);
  steps.Plain(key::kEnter);
  Choose();
  const ListView atEnd = ListOn(steps.Shot(1));
  EXPECT_EQ(atEnd.names.front(), "N01.HEX");
  EXPECT_EQ(atEnd.highlighted, "N15.HEX");
  EXPECT_EQ(ListOn(steps.Shot(2)).highlighted, "N14.HEX");
  // Row 20 lies just below the list and must stay blank after the scroll.
  EXPECT_EQ(Trimmed(TextAt(steps.Shot(2), 67, 20, 14)), "");
  EXPECT_EQ(p.shell.HexFileName, "N14.HEX");
}

TEST_F(ChooserTest, LongNamesAreShownCutAndChosenWhole) {
  // The list sorts by byte value: the name starting with 0x1B comes first, then A.HEX, then the
  // long name. Two Down keys therefore reach the long one on row 7.
  MakeFiles({"FIRMWARE_IMAGE_VERSION_2.HEX", "A.HEX", "\x1b[2J.HEX"});
  KeySteps steps(t);
  steps.Plain(key::kTab);
  steps.Extended(key::kDown);
  steps.Extended(key::kDown);
  steps.Plain(key::kEnter);
  Choose();
  EXPECT_EQ(ListOn(steps.Shot(2)).highlighted, "FIRMWARE_IMA");
  EXPECT_EQ(TextAt(steps.Shot(2), 79, 7, 2), "  ");
  EXPECT_EQ(TextAt(steps.Shot(2), 67, 5, 8), "←[2J.HEX");  // every byte drawn as its glyph
  EXPECT_EQ(p.shell.HexFileName, "FIRMWARE_IMAGE_VERSION_2.HEX");
  EXPECT_TRUE(p.shell.HexFilePreset);
}

// A working directory too long for the prompt row is shown by its end, so the line never wraps
// onto the rows below nor scrolls the screen.
TEST_F(ChooserTest, LongDirectoryPathKeepsToThePromptRow) {
  // The two directories and "/A.HEX" alone take 41 + 41 + 6 = 88 characters, more than the prompt
  // row has left from column 20, wherever the temporary directory lies.
  const std::filesystem::path deep =
      std::filesystem::path(dir.path()) / std::string(40, 'd') / std::string(40, 'e');
  std::filesystem::create_directories(deep);
  std::filesystem::current_path(deep);
  dir.WriteFile((deep / "A.HEX").string(), std::string(kImage));
  p.con.WriteAt(1, 25, "status line");
  KeySteps steps(t);
  steps.Plain(key::kTab);
  steps.Plain(key::kEnter);
  Choose();
  const Screen& listed = steps.Shot(0);
  const std::string shown = Trimmed(TextAt(listed, 20, 22, 61));
  // The path fills columns 20 to 79 and leaves column 80 free: three dots and the last 57
  // characters.
  EXPECT_EQ(shown.size(), 60u);
  EXPECT_EQ(shown.substr(0, 3), "...");
  // 47 is a slash, forty letters and the six characters of "/A.HEX".
  EXPECT_EQ(shown.substr(shown.size() - 47), "/" + std::string(40, 'e') + "/A.HEX");
  EXPECT_EQ(Row(listed, 23), "");
  EXPECT_EQ(Row(listed, 25), "status line");
  EXPECT_EQ(p.shell.HexFileName, "A.HEX");
}

TEST_F(ChooserTest, EscInTheListGivesDoAgainWhichF10BringsBack) {
  MakeFiles({"A.HEX", "B.HEX"});
  // F10 brings back the last text, so leaving the list must replace this name by "Do Again". If
  // "A.HEX" came back instead, F10 would choose it and the keys that follow would be left over.
  p.shell.HexFileName = "A.HEX";
  t.keys().TypeKey(key::kTab);
  t.keys().TypeKey(key::kEsc);         // list left: "Do Again"
  t.keys().TypeExtended(key::kF10);    // gives "Do Again" once more: the editor runs again
  t.keys().TypeExtended(key::kRight);  // the list again
  t.keys().TypeExtended(key::kDown);
  t.keys().TypeKey(key::kEnter);
  Choose();
  EXPECT_EQ(p.shell.HexFileName, "B.HEX");
  EXPECT_TRUE(p.shell.HexFilePreset);
  EXPECT_EQ(t.keys().TypedLeft(), 0u);
  // Silence shows that "Do Again" was not looked up as a file name, since a missing file sounds a
  // tone.
  EXPECT_TRUE(t.host.speaker.Tones().empty());
}

TEST_F(ChooserTest, F10BringsBackThePreviousNameAndChoosesIt) {
  MakeFiles({"OLD.HEX"});
  p.shell.HexFileName = "OLD.HEX";
  t.keys().Type("NEW");
  // F10 drops the typed "NEW" and ends the input by itself, so no Enter follows.
  t.keys().TypeExtended(key::kF10);
  Choose();
  EXPECT_EQ(p.shell.HexFileName, "OLD.HEX");
  EXPECT_TRUE(p.shell.HexFilePreset);
}

TEST_F(ChooserTest, EscOrAnEmptyEnterCancels) {
  MakeFiles({"OLD.HEX"});
  // Esc must cancel even after a valid name was typed, while Enter cancels because nothing was
  // typed.
  for (const uint8_t k : {key::kEsc, key::kEnter}) {
    TestProgram fresh;
    Program& q = fresh.p();
    q.shell.HexFileName = "OLD.HEX";
    q.shell.HexFilePreset = true;
    // OLD.HEX holds 0x55, so this byte would change if the cancelled choice still read the file.
    q.buf.RomBuffer[0] = 0x12;
    if (k == key::kEsc) fresh.keys().Type("OLD.HEX");
    fresh.keys().TypeKey(k);
    ChooseFile(q, q.shell.HexFileName, "HEX");
    EXPECT_FALSE(q.shell.HexFilePreset) << int{k};
    EXPECT_EQ(q.shell.HexFileName, "") << int{k};
    EXPECT_EQ(q.buf.RomBuffer[0], 0x12) << int{k};
    EXPECT_EQ(fresh.keys().TypedLeft(), 0u);
    EXPECT_EQ(q.windows.Depth, 0);
  }
}

TEST_F(ChooserTest, WrongExtensionIsRefusedAndAskedAgain) {
  MakeFiles({"PROG.TXT", "KEY.ENC"});
  struct Case {
    std::string_view extension, typed, message;
  };
  // The last case names a file that exists and would suit the other chooser. It is refused all the
  // same, since the extension has to be the one asked for.
  for (const Case& c : {Case{"HEX", "PROG.TXT", " HEX file Required"},
                        Case{"ENC", "PROG.TXT", " ENC file Required"},
                        Case{"HEX", "KEY.ENC", " HEX file Required"}}) {
    TestProgram fresh;
    fresh.p().shell.Config.ErrorDisplayTime = 2;
    fresh.keys().Type(c.typed);
    fresh.keys().TypeKey(key::kEnter);
    fresh.keys().TypeKey(key::kEsc);
    std::string seen;
    // The message is gone again by the time ChooseFile returns, so the callback copies it while
    // the call is still running. The strings and the program it refers to outlive that call.
    fresh.host.clock.Schedule(300'000, [&] { seen = Trimmed(TextAt(fresh.screen(), 20, 22, 61)); });
    std::string name;
    ChooseFile(fresh.p(), name, c.extension);
    EXPECT_EQ(seen, c.message) << c.typed;
    ASSERT_FALSE(fresh.host.speaker.Tones().empty());
    EXPECT_EQ(fresh.host.speaker.Tones()[0].hz, 1000);
    EXPECT_EQ(fresh.host.speaker.Tones()[0].DurationMs(), 200);
    EXPECT_FALSE(fresh.p().shell.HexFilePreset);
    EXPECT_EQ(fresh.keys().TypedLeft(), 0u);
  }
}

TEST_F(ChooserTest, MissingFileIsReportedAndTheNameEmptied) {
  MakeFiles({"THERE.HEX"});
  // "\r" is Enter. The first name fails and is reported, then the prompt asks again and takes the
  // second.
  t.keys().Type("MISSING.HEX\r");
  t.keys().Type("THERE.HEX\r");
  std::string seen;
  t.host.clock.Schedule(300'000, [&] { seen = Trimmed(t.Text(20, 22, 61)); });
  Choose();
  EXPECT_EQ(seen, " File not found");
  EXPECT_EQ(t.host.speaker.Tones().at(0).hz, 1000);
  EXPECT_EQ(p.shell.HexFileName, "THERE.HEX");
  EXPECT_TRUE(p.shell.HexFilePreset);
}

TEST_F(ChooserTest, NameOnlyChoiceStoresAMissingNameWithoutReading) {
  p.buf.NameOnlyChoice = true;
  p.buf.RomBuffer[0] = 0x12;
  std::string startUpName;
  t.keys().Type("LATER.HEX\r");
  ChooseFile(p, startUpName, "HEX");
  EXPECT_EQ(startUpName, "LATER.HEX");
  EXPECT_TRUE(p.shell.HexFilePreset);
  // The result goes only into the string that was passed; the shell's own name stays empty,
  // although the preset flag is set in the shell.
  EXPECT_EQ(p.shell.HexFileName, "");
  EXPECT_EQ(p.buf.RomBuffer[0], 0x12);
  EXPECT_TRUE(t.host.speaker.Tones().empty());
}

TEST_F(ChooserTest, TypedNameFindsAFileWhoseCaseDiffersOnDisk) {
  MakeFiles({"lower.hex", "UPPER.HEX"});
  t.keys().Type("LOWER.HEX\r");
  Choose();
  // The name is stored in upper case and not as the disk spells it, although lower.hex is the file
  // that was found.
  EXPECT_EQ(p.shell.HexFileName, "LOWER.HEX");
  EXPECT_TRUE(p.shell.HexFilePreset);
  EXPECT_TRUE(t.host.speaker.Tones().empty());
}

TEST_F(ChooserTest, LowerCaseTypedNameFindsAnUpperCaseFile) {
  MakeFiles({"UPPER.HEX"});
  t.keys().Type("upper.hex\r");
  Choose();
  // InputLine returns letters in the case they were typed, so raising them to upper case is the
  // chooser's work.
  EXPECT_EQ(p.shell.HexFileName, "UPPER.HEX");
  EXPECT_TRUE(p.shell.HexFilePreset);
}

TEST_F(ChooserTest, NameWithoutExtensionGetsTheChoosersOwn) {
  // Both files exist, so only the extension passed in can decide which name "prog" becomes.
  MakeFiles({"PROG.HEX", "PROG.ENC"});
  for (const std::string_view e : {"HEX", "ENC"}) {
    TestProgram fresh;
    std::string name;
    fresh.p().buf.NameOnlyChoice = true;
    fresh.keys().Type("prog\r");
    ChooseFile(fresh.p(), name, e);
    EXPECT_EQ(name, "PROG." + std::string(e));
  }
}

TEST_F(ChooserTest, ChosenFilesAreReadIntoTheirBuffers) {
  MakeFiles({"PROG.HEX"});
  dir.WriteFile("KEY.ENC", ":0100000042BD\r\n:00000001FF\r\n");
  t.keys().Type("PROG.HEX\r");
  Choose();
  EXPECT_EQ(p.buf.RomBuffer[0], 0x55);
  // The second choice runs on the same program: the ENC file goes to EncryptionBuffer and clears
  // EncBufferEmpty.
  t.keys().Type("KEY.ENC\r");
  Choose("ENC");
  EXPECT_EQ(p.shell.EncFileName, "KEY.ENC");
  EXPECT_EQ(p.buf.EncryptionBuffer[0], 0x42);
  EXPECT_FALSE(p.buf.EncBufferEmpty);
}

// Extended keys and plain keys are queued by different calls, so a code means nothing without the
// flag.
struct Keystroke {
  bool extended;
  uint8_t code;
};

TEST(InputLine, EditingKeys) {
  struct Case {
    std::string_view title;
    std::vector<Keystroke> keys;
    std::string text;
    bool list;
    std::string shown;  // row 22 from column 20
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
  // Text and screen can differ at the end: Esc returns "" and F10 returns the previous text, while
  // the row still shows "AB". In "A?QB" the question mark opens the help, Q closes it and is
  // swallowed, and B is typed as usual. A backspace with nothing left to delete is ignored.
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
    SCOPED_TRACE(std::string(c.title));
    TestProgram t;
    for (const Keystroke& k : c.keys)
      k.extended ? t.keys().TypeExtended(k.code) : t.keys().TypeKey(k.code);
    t.p().con.GotoXY(20, 22);
    std::string text = "OLD.HEX";
    // Starts as the opposite of the expected value, so InputLine has to write the flag in both
    // cases.
    t.p().buf.ListRequested = !c.list;
    InputLine(t.p(), text, 3);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(t.p().buf.ListRequested, c.list);
    EXPECT_EQ(Trimmed(t.Text(20, 22, 61)), c.shown);
    EXPECT_EQ(t.keys().TypedLeft(), 0u);
  }
}

}  // namespace
}  // namespace trimlex
