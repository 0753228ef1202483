#include "buffers/file_chooser.h"

#include <algorithm>
#include <vector>

#include "buffers/buffer_context.h"
#include "buffers/hex_reader.h"
#include "buffers/hex_writer.h"
#include "host/file_system.h"
#include "host/keys.h"
#include "ui/colours.h"
#include "ui/error_pause.h"
#include "ui/help.h"
#include "ui/screen_cells.h"
#include "ui/whole_key.h"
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

// Where the typed name goes: the prompt on the message row and the edit from column 20.
constexpr int kEditColumn = 20;
// Columns of the prompt row from the edit column on; the highlighted name's path is kept
// shorter so that it never wraps.
constexpr size_t kPathColumns = kScreenCols - kEditColumn + 1;

struct FileList {
  std::vector<std::string> Names;  // sorted; list index i (from 1) is names[i - 1]
  int Top = 1;
  int Sel = 1;
  int Count() const { return static_cast<int>(Names.size()); }
  const std::string& Name(int i) const { return Names[static_cast<size_t>(i - 1)]; }
};

bool TypableInName(uint8_t c) {
  return (c >= '!' && c <= ')') || (c >= '+' && c <= '>') || (c >= '@' && c <= '~');
}

// Clears the rest of a row in the colour the editor or message is written in.
void ClearRowInCurrentColour(Console& con, int column, int row) {
  con.GotoXY(column, row);
  con.ClrEol();
}

void UseListWindow(Console& con) {
  con.Window(kListX1, kListY1, kListX2, kListY2);
}

// One line of the list, plain or highlighted across the rest of its row.
void DrawListLine(Console& con, const FileList& list, int i, bool highlighted) {
  con.GotoXY(1, i - list.Top + 1);
  con.TextColor(highlighted ? Colour::Black : Colour::LightGrey);
  con.TextBackground(highlighted ? Colour::LightGrey : Colour::Black);
  con.ClrEol();
  con.Write(std::string_view(list.Name(i)).substr(0, kListColumns));
  con.TextColor(Colour::LightGrey);
  con.TextBackground(Colour::Black);
}

// The page of names from `top`, with name `highlight` marked (0: none).
void DrawList(Console& con, const FileList& list, int highlight) {
  UseListWindow(con);
  con.TextColor(Colour::LightGrey);
  con.TextBackground(Colour::Black);
  con.ClrScr();
  for (int i = list.Top; i <= list.Top + kListPageSize - 1 && i <= list.Count(); ++i) {
    if (i == highlight) {
      DrawListLine(con, list, i, true);
      con.NewLine();
    } else {
      con.WriteLn(std::string_view(list.Name(i)).substr(0, kListColumns));
    }
  }
}

// The full path of the highlighted name on the prompt row; a path too long for the row keeps
// its end, the part that names the file.
void ShowHighlightedPath(Console& con, const FileList& list) {
  con.FullScreen();
  con.TextColor(Colour::LightGrey);
  con.TextBackground(Colour::Black);
  ClearRowInCurrentColour(con, kEditColumn, kMessageRow);
  std::string path = files::CurrentDirectory();
  if (path.empty() || path.back() != '/') path += '/';
  path += list.Name(list.Sel);
  if (path.size() >= kPathColumns) path = "..." + path.substr(path.size() - (kPathColumns - 4));
  con.WriteLn(path);
  UseListWindow(con);
}

void MoveHighlight(Console& con, FileList& list, int step) {
  DrawListLine(con, list, list.Sel, false);
  list.Sel += step;
  DrawListLine(con, list, list.Sel, true);
}

// Picks a name from the list: the name variable gets the chosen name, or "Do Again" when the
// user goes back to typing.
void NavigateList(const Ui& ui, FileList& list, std::string& name) {
  Console& con = ui.Con;
  const int last = kListPageSize - 1;  // offset of the page's last line from top
  DrawList(con, list, list.Sel);
  for (;;) {
    ShowHighlightedPath(con, list);
    const WholeKey k = ReadWholeKey(con);
    if (k.Is(key::kEnter)) {
      name = list.Name(list.Sel);
      return;
    }
    if (k.Is(key::kTab) || k.Is(key::kEsc) || k.IsScan(key::kLeft)) {
      name = kDoAgain;
      DrawListLine(con, list, list.Sel, false);
      return;
    }
    if (k.IsScan(key::kDown)) {
      if (list.Sel < list.Top + last && list.Sel < list.Count()) {
        MoveHighlight(con, list, +1);
      } else if (list.Sel == list.Top + last && list.Sel < list.Count()) {
        ++list.Top;
        ++list.Sel;
        DrawList(con, list, list.Sel);
      }
    } else if (k.IsScan(key::kUp)) {
      if (list.Sel > 1 && list.Sel > list.Top) {
        MoveHighlight(con, list, -1);
      } else if (list.Sel == list.Top && list.Top > 1) {
        list.Sel = --list.Top;
        DrawList(con, list, list.Sel);
      }
    } else if (k.IsScan(key::kPgDn)) {
      if (list.Top + kListPageSize <= list.Count()) {
        list.Top += kListPageSize;
        list.Sel = list.Top;
      } else {
        list.Sel = list.Count();
      }
      DrawList(con, list, list.Sel);
    } else if (k.IsScan(key::kPgUp)) {
      list.Top = std::max(1, list.Top - kListPageSize);
      list.Sel = list.Top;
      DrawList(con, list, list.Sel);
    } else if (k.IsScan(key::kHome)) {
      list.Top = 1;
      list.Sel = 1;
      DrawList(con, list, list.Sel);
    } else if (k.IsScan(key::kEnd)) {
      // The last name must land on the page: scroll whenever it lies below the page's end.
      if (list.Top + last < list.Count()) list.Top = list.Count() - last;
      list.Sel = list.Count();
      DrawList(con, list, list.Sel);
    } else if (k.Is('?')) {
      ShowHelp(ui, HelpTopic::FileListKeys);
    }
  }
}

// Lists the matching names of the current directory, sorted byte-wise, and shows the pop-up
// with its title and the first page. Returns whether the pop-up opened.
bool OpenFileList(const Ui& ui, FileList& list, std::string_view extension) {
  list.Names = files::ListMatching(extension, kMaxListedFiles);
  if (list.Names.empty()) return false;
  std::sort(list.Names.begin(), list.Names.end());
  bool failed = true;
  OpenWindow(ui, kPopUpX1, kPopUpY1, kPopUpX2, kPopUpY2, Colour::Yellow, Colour::Black,
             Colour::Black, Colour::Black, failed);
  if (!failed) {
    ui.Con.WriteLn(std::string(extension) + " Files");
    ui.Con.WriteLn("~~~~~~~~~");
    DrawList(ui.Con, list, 0);
  }
  ui.Con.FullScreen();
  return !failed;
}

}  // namespace

bool ChooseFile(const BufferContext& c, std::string& name, std::string_view extension,
                ChoiceMode mode) {
  Console& con = c.Ui.Con;
  const bool hex = extension == "HEX";
  const bool nameOnly = mode == ChoiceMode::NameOnly;
  const std::string dotExtension = "." + std::string(extension);
  FileList list;
  const bool popUpOpen = OpenFileList(c.Ui, list, extension);

  bool chosen = false;
  bool cancel = false;
  ClearMessageLines(con);
  con.TextColor(Colour::Black);
  con.TextBackground(Colour::LightGrey);
  con.WriteAt(1, kMessageRow, " Enter File Name :");
  con.TextColor(Colour::White);
  con.TextBackground(Colour::Black);

  while (!chosen && !cancel) {
    ClearRowInCurrentColour(con, kEditColumn, kMessageRow);
    con.TextColor(Colour::LightCyan);
    CursorOn(con);
    const bool listRequested =
        InputLine(c.Ui, name, hex ? HelpTopic::HexFileName : HelpTopic::EncFileName);
    CursorOff(con);
    if (listRequested && list.Count() > 0) NavigateList(c.Ui, list, name);
    con.FullScreen();
    if (name.empty()) {
      cancel = true;
      continue;
    }
    if (name == kDoAgain) continue;
    NormalizeFileName(name, dotExtension);
    if (name.find(dotExtension) == std::string::npos) {
      ReportExtensionRequired(c.Ui, extension);
      continue;
    }
    chosen = nameOnly || files::CanOpenForReading(name);
    if (!chosen) ReportFileNotFound(c.Ui, name);
  }
  ClearRowInCurrentColour(con, 1, kMessageRow);

  // A name-only choice stores the name and reads nothing.
  if (chosen && !nameOnly) {
    if (hex) {
      c.HexFileName = name;
      ReadHexFile(c);
    } else {
      c.EncFileName = name;
      ReadEncFile(c);
    }
  }
  if (popUpOpen) CloseWindow(c.Ui);
  return chosen;
}

bool InputLine(const Ui& ui, std::string& text, HelpTopic helpTopic) {
  Console& con = ui.Con;
  const std::string previous = text;
  text.clear();
  const int startColumn = con.WhereX();
  const int row = con.WhereY();
  for (;;) {
    const WholeKey k = ReadWholeKey(con);
    if (!k.Extended && TypableInName(k.Code)) {
      if (text.size() < kMaxNameLength) {
        text.push_back(static_cast<char>(k.Code));
        con.Write(static_cast<char>(k.Code));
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
      return false;
    } else if (k.Is(key::kEsc)) {
      text.clear();
      return false;
    } else if (k.Is(key::kTab) || k.IsScan(key::kRight)) {
      return true;
    } else if (k.IsScan(key::kF10)) {
      text = previous;
      return false;
    } else if (k.Is('?')) {
      const int x = con.WhereX();
      CursorOff(con);
      ShowHelp(ui, helpTopic);
      CursorOn(con);
      con.TextColor(Colour::LightCyan);
      con.FullScreen();
      con.GotoXY(x, row);
      ReadWholeKey(con);
    }
  }
}

void ReportFileNotFound(const Ui& ui, std::string& name) {
  Console& con = ui.Con;
  name.clear();
  ClearRowInCurrentColour(con, kEditColumn, kMessageRow);
  con.Sound(1000);
  con.DelayMs(200);
  con.WriteAt(kEditColumn, kMessageRow, " File not found");
  con.NoSound();
  if (ErrorPause(ui) == '?') {
    ShowHelp(ui, HelpTopic::FileNotFound);
    con.TextColor(Colour::LightGrey);
    con.FullScreen();
  }
  ClearRowInCurrentColour(con, kEditColumn, kMessageRow);
}

void ReportExtensionRequired(const Ui& ui, std::string_view extension) {
  Console& con = ui.Con;
  const bool hex = extension == "HEX";
  con.Tone(1000, 200);
  con.ClrEol();
  con.WriteAt(kEditColumn, kMessageRow, hex ? " HEX file Required" : " ENC file Required");
  if (ErrorPause(ui) == '?') {
    ShowHelp(ui, hex ? HelpTopic::HexFileFormat : HelpTopic::EncFileFormat);
    con.TextColor(Colour::LightGrey);
    con.FullScreen();
  }
  ClearRowInCurrentColour(con, kEditColumn, kMessageRow);
}

}  // namespace trimlex
