#include "shell/main_loop.h"

#include <array>
#include <new>
#include <string>

#include "buffers/buffer_viewer.h"
#include "buffers/file_chooser.h"
#include "buffers/hex_files.h"
#include "buffers/rom_buffer.h"
#include "devices/device_table.h"
#include "devices/selection.h"
#include "host/file_system.h"
#include "host/keys.h"
#include "link/protocol.h"
#include "link/result_display.h"
#include "link/status.h"
#include "ops/operations.h"
#include "shell/configuration.h"
#include "shell/menus.h"
#include "shell/program.h"
#include "ui/colours.h"
#include "ui/help.h"
#include "ui/screen_layout.h"
#include "ui/windows.h"

namespace trimlex {

namespace {

constexpr std::string_view kProgramVersion = "Version 4.7";
constexpr std::string_view kLocation = "Westbridge";
constexpr std::string_view kInitialising = "Initialising  TRIMLEX8 ";

// Help topics of Alt+F1 .. Alt+F10 in the main menu, by encryption setting and device kind.
struct MainHelpKey {
  int plain;      // encryption disabled
  int encrypted;  // encryption enabled
  int eeprom;     // an erasable device, encryption disabled (0: as plain)
};
constexpr std::array<MainHelpKey, 10> kMainHelpKeys = {{
    {5, 5, 72},   // Alt+F1 blank check / erase (erasable: 72 in both settings)
    {6, 53, 0},   // Alt+F2 program
    {7, 54, 0},   // Alt+F3 verify
    {8, 67, 75},  // Alt+F4 security / encryption commands
    {9, 69, 0},   // Alt+F5 automatic sequence
    {10, 60, 0},  // Alt+F6 read file
    {11, 68, 0},  // Alt+F7 read ROM
    {12, 70, 0},  // Alt+F8 buffer
    {16, 16, 0},  // Alt+F9 setup
    {20, 20, 0},  // Alt+F10 quit
}};

int MainHelpTopic(const Program& p, int index) {
  const MainHelpKey& k = kMainHelpKeys[static_cast<size_t>(index)];
  const bool eeprom = DeviceTable::Entry(p.shell.CurrentDevice).IsEeprom;
  if (index == 0 && eeprom) return k.eeprom;
  if (p.shell.Config.EncryptionEnabled != 0) return k.encrypted;
  return (eeprom && k.eeprom != 0) ? k.eeprom : k.plain;
}

bool Encrypting(const Program& p) {
  return p.shell.Config.EncryptionEnabled != 0;
}

void EraseNoResponseNotice(Program& p) {
  p.con.TextColor(LightGrey);
  p.con.TextBackground(Black);
  p.con.WriteAt(19, 3, std::string(27, ' '));
}

void ClearReplyFlags(Program& p) {
  LinkStatus& l = p.link;
  l.DeviceSecured = l.SocketEmpty = l.ChipFaulty = l.ForeignDevice = l.TransferFailed = false;
}

// The start-up image: the preset hex file and its encryption companion, or the chooser.
void LoadStartupImage(Program& p) {
  ShellState& s = p.shell;
  if (!s.HexFilePreset) {
    ChooseFile(p, s.HexFileName, "HEX");
    return;
  }
  ReadHexFile(p);
  if (!s.HexFilePreset || !Encrypting(p)) return;
  const size_t keep = s.HexFileName.size() - std::min<size_t>(3, s.HexFileName.size());
  s.EncFileName = s.HexFileName.substr(0, keep) + "ENC";
  if (files::CanOpenForReading(s.EncFileName)) {
    ReadEncFile(p);
  } else {
    s.EncFileName.clear();
  }
}

// The firmware guard before a chip operation.
template <typename Operation>
void ChipOperation(Program& p, bool& quit, bool& firmwareOk, Operation operation) {
  CheckFirmware(p, quit, firmwareOk);
  if (firmwareOk) operation();
}

void DispatchExtendedKey(Program& p, uint8_t scan, bool& quit, bool& firmwareOk) {
  switch (scan) {
    case key::kF1:
      ChipOperation(p, quit, firmwareOk, [&] { BlankOrErase(p); });
      break;
    case key::kF2:
      ChipOperation(p, quit, firmwareOk, [&] {
        if (Encrypting(p)) {
          ProgramDeviceWithEncryption(p);
        } else {
          ProgramDevice(p);
        }
      });
      break;
    case key::kF3:
      ChipOperation(p, quit, firmwareOk, [&] { VerifyDevice(p); });
      break;
    case key::kF4:
      ChipOperation(p, quit, firmwareOk, [&] {
        if (Encrypting(p)) {
          EncryptionSecurityMenu(p);
        } else {
          ProgramSecurity(p);
        }
      });
      break;
    case key::kF5:
      ChipOperation(p, quit, firmwareOk, [&] { AutoSequence(p); });
      break;
    case key::kF6:
      if (Encrypting(p)) {
        ReadFileMenu(p);
      } else {
        ChooseFile(p, p.shell.HexFileName, "HEX");
      }
      break;
    case key::kF7:
      ChipOperation(p, quit, firmwareOk, [&] {
        ReadDevice(p);
        if (!quit && !p.link.ProgrammerPresent) {
          ClearRowFrom(p, 1, 23);
          InitialiseProgrammer(p);
        }
      });
      break;
    case key::kF8:
      BufferViewer(p);
      break;
    case key::kF9:
      SetupMenu(p);
      CheckFirmware(p, quit, firmwareOk);
      break;
    case key::kF10:
    case key::kAltX:
      QuitPrompt(p, quit);
      break;
    default:
      if (scan >= key::kAltF1 && scan <= key::kAltF10) {
        ShowHelpAndDropKey(p, MainHelpTopic(p, scan - key::kAltF1), LightGrey);
      }
      break;
  }
}

void DispatchKey(Program& p, uint8_t code, bool& quit, bool& firmwareOk) {
  switch (code) {
    case key::kExtended:
      DispatchExtendedKey(p, p.con.ReadKey(), quit, firmwareOk);
      break;
    case key::kEsc:
    case 'Q':
    case 'q':
    case 'X':
    case 'x':
      QuitPrompt(p, quit);
      break;
    case '?':
      ShowHelp(p, 4);
      p.con.TextColor(LightGrey);
      p.con.ReadKey();
      break;
    default:
      break;
  }
}

// Noticing a programmer restart: the text is looked at after 50 ms and, if it did not announce
// a reset, once more after a further 1100 ms.
bool ResetAnnounced(Program& p) {
  DelayMs(p, 50);
  if (WatchForReset(p)) return true;
  DelayMs(p, 1100);
  return WatchForReset(p);
}

// Waits until a key is pressed or the programmer has reset. True when it ended on a reset.
bool AwaitKeyOrReset(Program& p, bool& quit, bool& firmwareOk) {
  for (;;) {
    if (p.port.DataWaiting() && ResetAnnounced(p)) {
      CheckFirmware(p, quit, firmwareOk);
      p.link.ResetSeen = false;
      return true;
    }
    if (p.con.KeyPressed()) return false;
    p.con.WaitForKeyOrData();
  }
}

}  // namespace

bool AllocateRomBuffer(Program& p) {
  try {
    p.buf.RomBuffer.assign(kRomBufferSize, 0xFF);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

int Main(Program& p) {
  Console& con = p.con;
  InitWindowManager(p);
  if (!AllocateRomBuffer(p)) {
    con.ClrScr();
    con.WriteLn("Not enough free heap memory for file buffer!");
    con.WriteLn();
    return 0;
  }
  con.ClrScr();
  p.shell.ComPort = 1;
  p.shell.CurrentDevice = 1;
  p.link.ResetSeen = false;
  p.link.DeviceSecured = false;
  p.buf.NameOnlyChoice = false;
  const std::string gap(5, ' ');
  p.shell.BannerLine = "TRIMLEX8 Controller" + gap + std::string(kProgramVersion) + gap +
                       "Norvane Semiconductors" + gap + std::string(kLocation);
  LoadConfiguration(p);
  ShowTitleScreen(p);
  con.WriteAt(1, 25, p.shell.BannerLine);
  p.shell.PortCount = 2;
  SelectPort(p);
  if (p.shell.DevicePreset) HighlightPackage(p, true);
  SelectDevice(p);
  LoadStartupImage(p);
  ShowBufferStatus(p);
  InitialiseProgrammer(p);
  MainLoop(p);
  ShutDown(p);
  return 0;
}

void InitialiseProgrammer(Program& p) {
  ClearRowFrom(p, 1, 22);
  WriteAtColour(p, 25, 22, kInitialising, Yellow);
  p.link.LinkState = NoResponse;
  p.con.TextColor(LightGrey);
  TermReadyHandshake(p);
  ClearRowFrom(p, 1, 22);
  p.link.QuietResult = true;
  ShowResult(p);
  if (p.link.LinkState >= Working && p.link.LinkState <= Ready) {
    CollectStatus(p);
    ShowResult(p);
  }
  p.link.QuietResult = false;
}

void CheckFirmware(Program& p, bool& quit, bool& firmwareOk) {
  QueryFirmware(p);
  firmwareOk = true;
  bool done = false;
  const auto tooOld = [&p] {
    return p.link.FirmwareRevision < DeviceTable::Entry(p.shell.CurrentDevice).MinFirmwareRevision;
  };
  while (tooOld() && !done) {
    firmwareOk = false;
    ClearRowFrom(p, 10, 22);
    InitialiseProgrammer(p);
    if (!p.link.ProgrammerPresent) {
      done = true;
      continue;
    }
    FirmwareTooOldScreen(p);
    QuitPrompt(p, quit);
    if (quit) {
      done = true;
      continue;
    }
    p.shell.DevicePreset = false;
    SelectDevice(p);
    DrawMenuBar(p);
    QueryFirmware(p);
  }
}

void IdleWait(Program& p, bool& quit, bool& firmwareOk) {
  Console& con = p.con;
  bool waiting = true;
  con.DiscardKeys();
  while (waiting) {
    if (con.KeyPressed()) {
      const uint8_t code = con.ReadKey();
      if (code == '?') {
        ShowHelp(p, 29);
        con.TextColor(LightGrey);
      } else if (code == key::kExtended) {
        if (con.ReadKey() == key::kF9) {
          EraseNoResponseNotice(p);
          ClearRowFrom(p, 1, 22);
          p.shell.PortPreset = false;
          SelectPort(p);
          InitialiseProgrammer(p);
          waiting = false;
        }
      } else {
        EraseNoResponseNotice(p);
        con.DiscardKeys();
        QuitPrompt(p, quit);
        waiting = false;
      }
    }
    if (waiting && p.port.DataWaiting() && ResetAnnounced(p)) waiting = false;
    if (waiting && !con.KeyPressed() && !p.port.DataWaiting()) con.WaitForKeyOrData();
  }
  if (!quit && p.link.LinkState != NoResponse) {
    EraseNoResponseNotice(p);
    CheckFirmware(p, quit, firmwareOk);
  }
}

void QuitPrompt(Program& p, bool& quit) {
  Console& con = p.con;
  const std::string blank(18, ' ');
  ClearMessageLines(p);
  con.TextColor(Black);
  con.TextBackground(LightGrey);
  con.WriteAt(24, 2, blank);
  con.WriteAt(24, 3, " Exit to DOS Y/N  ");
  con.WriteAt(24, 4, blank);
  con.GotoXY(1, 24);
  con.TextColor(LightGrey);
  if (p.shell.Config.PromptOnExit == 0) {
    quit = true;
  } else {
    for (bool decided = false; !decided;) {
      const uint8_t code = con.ReadKey();
      if (code == 'Y' || code == 'y') {
        quit = decided = true;
      } else if (code == 'N' || code == 'n') {
        quit = false;
        decided = true;
      } else if (code == '?') {
        ShowHelp(p, 20);
        con.TextColor(White);
        con.ReadKey();
        decided = true;
      } else if (code == key::kExtended) {
        con.ReadKey();
      }
    }
  }
  con.TextColor(White);
  con.TextBackground(Black);
  for (int row = 2; row <= 4; ++row)
    con.WriteAt(24, row, blank);
  con.WriteAt(22, 11, std::string(17, ' '));
  con.GotoXY(1, 24);
  if (!quit) {
    ClearMessageLines(p);
    WriteAtColour(p, 24, 23, kInitialising, Yellow);
    TermReadyHandshake(p);
    CollectStatus(p);
    p.link.QuietResult = true;
    ShowResult(p);
    p.link.QuietResult = false;
    WriteAtColour(p, 24, 23, std::string(23, ' '), LightGrey);
    con.GotoXY(1, 24);
  }
  if (p.link.LinkState == PcCommsError) quit = true;
}

void MainLoop(Program& p) {
  bool quit = false;
  bool firmwareOk = true;
  CheckFirmware(p, quit, firmwareOk);
  if (p.link.LinkState == PcCommsError) QuitPrompt(p, quit);
  while (!quit) {
    // The quit prompt after a PC comms error may leave a programmer that no longer answers:
    // the user chose to stay, so the idle wait takes over.
    while (p.link.LinkState == NoResponse && !quit)
      IdleWait(p, quit, firmwareOk);
    if (quit) break;
    DrawMenuBar(p);
    ClearReplyFlags(p);
    if (p.link.ResetSeen) {
      CheckFirmware(p, quit, firmwareOk);
      TermReadyHandshake(p);
      p.link.ResetSeen = false;
    }
    AwaitKeyOrReset(p, quit, firmwareOk);
    // A firmware check after a reset may have ended the program: no key then acts.
    if (quit) break;
    DispatchKey(p, p.con.ReadKey(), quit, firmwareOk);
    p.con.DiscardKeys();
    while (p.link.LinkState == NoResponse && !quit)
      IdleWait(p, quit, firmwareOk);
    if (p.link.LinkState == PcCommsError) QuitPrompt(p, quit);
  }
}

void ShutDown(Program& p) {
  SayGoodbye(p);
  p.port.Close();
  p.port.LeaveConfigured(p.shell.ComPort,
                         ExitParamTable[static_cast<size_t>(p.shell.Config.ExitParams)].InitByte);
  p.con.TextColor(LightGrey);
  p.con.TextBackground(Black);
  CursorOn(p);
  p.con.FullScreen();
  p.con.ClrScr();
}

}  // namespace trimlex
