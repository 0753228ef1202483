#include "ui/help.h"

#include "host/keys.h"
#include "ui/colours.h"
#include "ui/help_texts.h"
#include "ui/windows.h"

namespace trimlex {
namespace {

// A help window: its outer frame (absolute) and the column of the title on the top frame line.
// The text area is the frame's inner area.
struct HelpLayout {
  int X1, Y1, X2, Y2;
  int TitleX;
};

constexpr HelpLayout kSmallLayout{2, 2, 48, 12, 21};
constexpr HelpLayout kLowerRightLayout{33, 14, 79, 24, 52};
constexpr HelpLayout kWideLayout{2, 2, 80, 18, 31};

// The configuration menu's topics open beside its window, clear of the setting they explain.
constexpr HelpTopic kLowerRightTopics[] = {
    HelpTopic::ConfigurationMenu, HelpTopic::ConfigPort,           HelpTopic::ConfigDevice,
    HelpTopic::ConfigHexFile,     HelpTopic::ConfigExitParams,     HelpTopic::ConfigVerify,
    HelpTopic::ConfigPackage,     HelpTopic::ConfigConfirmProgram, HelpTopic::ConfigConfirmSecurity,
    HelpTopic::ConfigErrorTime,
};

const HelpLayout& LayoutFor(HelpTopic topic) {
  if (topic == HelpTopic::Adaptors) return kWideLayout;
  for (HelpTopic t : kLowerRightTopics)
    if (t == topic) return kLowerRightLayout;
  return kSmallLayout;
}

}  // namespace

void ShowHelp(const Ui& ui, HelpTopic topic) {
  const HelpLayout& w = LayoutFor(topic);
  Console& con = ui.Con;
  // Closing the pop-up makes the interior of the window beneath current, which need not be the
  // window the caller was working in (the file chooser uses the whole screen while its list is
  // open): the caller gets back its own window and cursor. The text attribute comes back with
  // the closed window.
  const ConsoleView found = CurrentView(con);
  bool failed = false;
  OpenWindow(ui, w.X1, w.Y1, w.X2, w.Y2, Colour::Yellow, Colour::Black, Colour::Red, Colour::Black,
             failed);
  if (failed) return;
  con.FullScreen();
  WriteAtColour(con, w.TitleX, w.Y1, " Help ", Colour::Yellow);
  con.Window(w.X1 + 1, w.Y1 + 1, w.X2 - 1, w.Y2 - 1);
  con.TextColor(Colour::LightCyan);
  WriteHelpTopic(con, topic);
  con.WaitForKey();
  con.TextBackground(Colour::Black);
  CloseWindow(ui);
  RestoreView(con, found);
}

void WriteHelpTopic(Console& con, HelpTopic topic) {
  // Each line starts at column 1 of its own row; a line end is never written, so a topic that
  // fills the last row does not scroll the area.
  int row = 1;
  for (std::string_view line : HelpTopicLines(TopicNumber(topic))) {
    con.GotoXY(1, row++);
    con.Write(line);
  }
}

void ShowHelpAndDropKey(const Ui& ui, HelpTopic topic, Colour colour) {
  ShowHelp(ui, topic);
  ui.Con.TextColor(colour);
  if (ui.Con.ReadKey() == key::kExtended) ui.Con.ReadKey();
}

}  // namespace trimlex
