#include "ui/help.h"

#include "host/keys.h"
#include "shell/program.h"
#include "ui/colours.h"
#include "ui/help_texts.h"
#include "ui/windows.h"

namespace trimlex {
namespace {

// A help window: its outer frame (absolute) and the column of the title on the top frame line.
// The text area is the frame's inner area.
struct HelpLayout {
  int x1, y1, x2, y2;
  int titleX;
};

constexpr HelpLayout kSmallLayout{2, 2, 48, 12, 21};
constexpr HelpLayout kLowerRightLayout{33, 14, 79, 24, 52};
constexpr HelpLayout kWideLayout{2, 2, 80, 18, 31};

// The configuration menu's topics open beside its window, clear of the setting they explain.
constexpr int kLowerRightTopics[] = {21, 22, 23, 24, 25, 26, 43, 45, 46, 50};
constexpr int kAdaptorListTopic = 74;

constexpr int kMainMenuTopic = 4;
constexpr int kEmptySocketTopic = 44;
constexpr int kForeignPartTopic = 41;

const HelpLayout& LayoutFor(int topic) {
  if (topic == kAdaptorListTopic) return kWideLayout;
  for (int t : kLowerRightTopics)
    if (t == topic) return kLowerRightLayout;
  return kSmallLayout;
}

// "?" in the main menu explains the note beside the result panel when one is on screen.
int RedirectedTopic(const Program& p, int topic) {
  if (topic != kMainMenuTopic) return topic;
  if (p.link.KeepSocketMessage) return kEmptySocketTopic;
  if (p.link.KeepPartMessage) return kForeignPartTopic;
  return topic;
}

}  // namespace

void ShowHelp(Program& p, int topic) {
  topic = RedirectedTopic(p, topic);
  const HelpLayout& w = LayoutFor(topic);
  bool failed = false;
  OpenWindow(p, w.x1, w.y1, w.x2, w.y2, Yellow, Black, Red, Black, failed);
  if (failed) return;
  Console& con = p.con;
  con.FullScreen();
  WriteAtColour(p, w.titleX, w.y1, " Help ", Yellow);
  con.Window(w.x1 + 1, w.y1 + 1, w.x2 - 1, w.y2 - 1);
  con.TextColor(LightCyan);
  WriteHelpTopic(p, topic);
  con.WaitForKey();
  con.TextBackground(Black);
  CloseWindow(p);
}

void WriteHelpTopic(Program& p, int topic) {
  // Each line starts at column 1 of its own row; a line end is never written, so a topic that
  // fills the last row does not scroll the area.
  int row = 1;
  for (std::string_view line : HelpTopicLines(topic)) {
    p.con.GotoXY(1, row++);
    p.con.Write(line);
  }
}

void ShowHelpAndDropKey(Program& p, int topic, int colour) {
  ShowHelp(p, topic);
  p.con.TextColor(colour);
  if (p.con.ReadKey() == key::kExtended) p.con.ReadKey();
}

}  // namespace trimlex
