#include "buffers/file_chooser.h"

#include <algorithm>
#include <vector>

#include "buffers/hex_files.h"
#include "buffers/whole_key.h"
#include "host/file_system.h"
#include "host/keys.h"
#include "shell/program.h"
#include "ui/colours.h"
#include "ui/error_pause.h"
#include "ui/help.h"
#include "ui/windows.h"

namespace trimlex {

namespace {

constexpr size_t kMaxListedFiles = 149;
constexpr int kListPageSize = 15;
constexpr int kListColumns = 12;  // a name wider than this is shown cut and chosen whole
constexpr size_t kMaxNameLength = 57;
constexpr std::string_view kDoAgain = "Do Again";

// The list pop-up and the rows of names inside it (the names overlay its invisible frame).
constexpr int kPopUpX1 = 67, kPopUpY1 = 1, kPopUpX2 = 80, kPopUpY2 = 20;
constexpr int kListX1 = 67, kListY1 = 5, kListX2 = 80, kListY2 = 20;

// Where the typed name goes: the prompt on row 22 and the edit from column 20.
constexpr int kPromptRow = 22;
constexpr int kEditColumn = 20;
// Columns of the prompt row from the edit column on; the highlighted name's path is kept
// shorter so that it never wraps.
constexpr size_t kPathColumns = kScreenCols - kEditColumn + 1;

struct FileList {
  std::vector<std::string> names;  // sorted; list index i (from 1) is names[i - 1]
  int top = 1;
  int sel = 1;
  int Count() const { return static_cast<int>(names.size()); }
  const std::string& Name(int i) const { return names[static_cast<size_t>(i - 1)]; }
};

bool TypableInName(uint8_t c) {
  return (c >= '!' && c <= ')') || (c >= '+' && c <= '>') || (c >= '@' && c <= '~');
}

// Clears the rest of a row in the colour the editor or message is written in.
void ClearRowInCurrentColour(Program& p, int column, int row) {
  p.con.GotoXY(column, row);
  p.con.ClrEol();
}

void UseListWindow(Program& p) {
  p.con.Window(kListX1, kListY1, kListX2, kListY2);
}

// One line of the list, plain or highlighted across the rest of its row.
void DrawListLine(Program& p, const FileList& list, int i, bool highlighted) {
  Console& con = p.con;
  con.GotoXY(1, i - list.top + 1);
  con.TextColor(highlighted ? Black : LightGrey);
  con.TextBackground(highlighted ? LightGrey : Black);
  con.ClrEol();
  con.Write(std::string_view(list.Name(i)).substr(0, kListColumns));
  con.TextColor(LightGrey);
  con.TextBackground(Black);
}

// The page of names from `top`, with name `highlight` marked (0: none).
void DrawList(Program& p, const FileList& list, int highlight) {
  Console& con = p.con;
  UseListWindow(p);
  con.TextColor(LightGrey);
  con.TextBackground(Black);
  con.ClrScr();
  for (int i = list.top; i <= list.top + kListPageSize - 1 && i <= list.Count(); ++i) {
    if (i == highlight) {
      DrawListLine(p, list, i, true);
      con.NewLine();
    } else {
      con.WriteLn(std::string_view(list.Name(i)).substr(0, kListColumns));
    }
  }
}

// The full path of the highlighted name on the prompt row; a path too long for the row keeps
// its end, the part that names the file.
void ShowHighlightedPath(Program& p, const FileList& list) {
  Console& con = p.con;
  con.FullScreen();
  con.TextColor(LightGrey);
  con.TextBackground(Black);
  ClearRowInCurrentColour(p, kEditColumn, kPromptRow);
  std::string path = files::CurrentDirectory();
  if (path.empty() || path.back() != '/') path += '/';
  path += list.Name(list.sel);
  if (path.size() >= kPathColumns) path = "..." + path.substr(path.size() - (kPathColumns - 4));
  con.WriteLn(path);
  UseListWindow(p);
}

void MoveHighlight(Program& p, FileList& list, int step) {
  DrawListLine(p, list, list.sel, false);
  list.sel += step;
  DrawListLine(p, list, list.sel, true);
}

// Picks a name from the list: the name variable gets the chosen name, or "Do Again" when the
// user goes back to typing.
void NavigateList(Program& p, FileList& list, std::string& name) {
  const int last = kListPageSize - 1;  // offset of the page's last line from top
  DrawList(p, list, list.sel);
  for (;;) {
    ShowHighlightedPath(p, list);
    const WholeKey k = ReadWholeKey(p);
    if (k.Is(key::kEnter)) {
      name = list.Name(list.sel);
      return;
    }
    if (k.Is(key::kTab) || k.Is(key::kEsc) || k.IsScan(key::kLeft)) {
      name = kDoAgain;
      DrawListLine(p, list, list.sel, false);
      return;
    }
    if (k.IsScan(key::kDown)) {
      if (list.sel < list.top + last && list.sel < list.Count()) {
        MoveHighlight(p, list, +1);
      } else if (list.sel == list.top + last && list.sel < list.Count()) {
        ++list.top;
        ++list.sel;
        DrawList(p, list, list.sel);
      }
    } else if (k.IsScan(key::kUp)) {
      if (list.sel > 1 && list.sel > list.top) {
        MoveHighlight(p, list, -1);
      } else if (list.sel == list.top && list.top > 1) {
        list.sel = --list.top;
        DrawList(p, list, list.sel);
      }
    } else if (k.IsScan(key::kPgDn)) {
      if (list.top + kListPageSize <= list.Count()) {
        list.top += kListPageSize;
        list.sel = list.top;
      } else {
        list.sel = list.Count();
      }
      DrawList(p, list, list.sel);
    } else if (k.IsScan(key::kPgUp)) {
      list.top = std::max(1, list.top - kListPageSize);
      list.sel = list.top;
      DrawList(p, list, list.sel);
    } else if (k.IsScan(key::kHome)) {
      list.top = 1;
      list.sel = 1;
      DrawList(p, list, list.sel);
    } else if (k.IsScan(key::kEnd)) {
      // The last name must land on the page: scroll whenever it lies below the page's end.
      if (list.top + last < list.Count()) list.top = list.Count() - last;
      list.sel = list.Count();
      DrawList(p, list, list.sel);
    } else if (k.Is('?')) {
      ShowHelp(p, 77);
    }
  }
}

// Lists the matching names of the current directory, sorted byte-wise, and shows the pop-up
// with its title and the first page. Returns whether the pop-up opened.
bool OpenFileList(Program& p, FileList& list, std::string_view extension) {
  list.names = files::ListMatching(extension, kMaxListedFiles);
  if (list.names.empty()) return false;
  std::sort(list.names.begin(), list.names.end());
  bool failed = true;
  OpenWindow(p, kPopUpX1, kPopUpY1, kPopUpX2, kPopUpY2, Yellow, Black, Black, Black, failed);
  if (!failed) {
    p.con.WriteLn(std::string(extension) + " Files");
    p.con.WriteLn("~~~~~~~~~");
    DrawList(p, list, 0);
  }
  p.con.FullScreen();
  return !failed;
}

}  // namespace

void ChooseFile(Program& p, std::string& name, std::string_view extension) {
  Console& con = p.con;
  const bool hex = extension == "HEX";
  const std::string dotExtension = "." + std::string(extension);
  FileList list;
  const bool popUpOpen = OpenFileList(p, list, extension);

  p.shell.HexFilePreset = false;
  p.buf.ListRequested = false;
  bool cancel = false;
  ClearMessageLines(p);
  con.TextColor(Black);
  con.TextBackground(LightGrey);
  con.WriteAt(1, kPromptRow, " Enter File Name :");
  con.TextColor(White);
  con.TextBackground(Black);

  while (!p.shell.HexFilePreset && !cancel) {
    ClearRowInCurrentColour(p, kEditColumn, kPromptRow);
    con.TextColor(LightCyan);
    CursorOn(p);
    InputLine(p, name, hex ? 3 : 76);
    CursorOff(p);
    if (p.buf.ListRequested && list.Count() > 0) NavigateList(p, list, name);
    con.FullScreen();
    if (name.empty()) {
      cancel = true;
      p.shell.HexFilePreset = false;
      continue;
    }
    if (name == kDoAgain) continue;
    NormalizeFileName(name, dotExtension);
    if (name.find(dotExtension) == std::string::npos) {
      ReportExtensionRequired(p, extension);
      continue;
    }
    p.shell.HexFilePreset = true;
    if (!p.buf.NameOnlyChoice && !files::CanOpenForReading(name)) ReportFileNotFound(p, name, true);
  }
  ClearRowInCurrentColour(p, 1, kPromptRow);

  // A name-only choice stores the name and reads nothing.
  if (p.shell.HexFilePreset && !p.buf.NameOnlyChoice) {
    if (hex) {
      p.shell.HexFileName = name;
      ReadHexFile(p);
    } else {
      p.shell.EncFileName = name;
      ReadEncFile(p);
    }
  }
  if (popUpOpen) CloseWindow(p);
}

void InputLine(Program& p, std::string& text, int helpTopic) {
  Console& con = p.con;
  const std::string previous = text;
  text.clear();
  p.buf.ListRequested = false;
  const int startColumn = con.WhereX();
  const int row = con.WhereY();
  for (;;) {
    const WholeKey k = ReadWholeKey(p);
    if (!k.extended && TypableInName(k.code)) {
      if (text.size() < kMaxNameLength) {
        text.push_back(static_cast<char>(k.code));
        con.Write(static_cast<char>(k.code));
      }
    } else if (k.Is(key::kBackspace)) {
      const int x = con.WhereX();
      if (x > startColumn && !text.empty()) {
        con.GotoXY(x - 1, row);
        con.Write(' ');
        con.GotoXY(x - 1, row);
        text.pop_back();
      } else {
        text.clear();
      }
    } else if (k.Is(key::kEnter)) {
      return;
    } else if (k.Is(key::kEsc)) {
      text.clear();
      return;
    } else if (k.Is(key::kTab) || k.IsScan(key::kRight)) {
      p.buf.ListRequested = true;
      return;
    } else if (k.IsScan(key::kF10)) {
      text = previous;
      return;
    } else if (k.Is('?')) {
      const int x = con.WhereX();
      CursorOff(p);
      ShowHelp(p, helpTopic);
      CursorOn(p);
      con.TextColor(LightCyan);
      con.FullScreen();
      con.GotoXY(x, row);
      ReadWholeKey(p);
    }
  }
}

void ReportFileNotFound(Program& p, std::string& name, bool clearPreset) {
  Console& con = p.con;
  if (clearPreset) p.shell.HexFilePreset = false;
  name.clear();
  ClearRowInCurrentColour(p, kEditColumn, kPromptRow);
  con.Sound(1000);
  con.DelayMs(200);
  con.WriteAt(kEditColumn, kPromptRow, " File not found");
  con.NoSound();
  if (ErrorPause(p) == '?') {
    ShowHelp(p, 57);
    con.TextColor(LightGrey);
    con.FullScreen();
  }
  ClearRowInCurrentColour(p, kEditColumn, kPromptRow);
}

void ReportExtensionRequired(Program& p, std::string_view extension) {
  Console& con = p.con;
  const bool hex = extension == "HEX";
  con.Tone(1000, 200);
  con.ClrEol();
  con.WriteAt(kEditColumn, kPromptRow, hex ? " HEX file Required" : " ENC file Required");
  if (ErrorPause(p) == '?') {
    ShowHelp(p, hex ? 58 : 59);
    con.TextColor(LightGrey);
    con.FullScreen();
  }
  ClearRowInCurrentColour(p, kEditColumn, kPromptRow);
}

}  // namespace trimlex
