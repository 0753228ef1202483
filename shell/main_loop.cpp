/*
 * Runs the program from start-up to exit. Main allocates the ROM buffer, loads the settings, has
 * port, device and file chosen, contacts the programmer and hands over to MainLoop, with ShutDown
 * at the end. MainLoop waits for a key or a programmer reset and dispatches the key; chip
 * operations first pass through CheckFirmware. The steps communicate through p.Link: LinkState
 * decides between the menu, the idle wait and the quit prompt, and ResetSeen asks for a new
 * firmware check and handshake. A true result travels up from the helpers to end the loop.
 */
#include "shell/main_loop.h"

#include <array>
#include <new>
#include <optional>
#include <string>

#include "buffers/buffer_viewer.h"
#include "buffers/encryption_menu.h"
#include "buffers/file_chooser.h"
#include "buffers/hex_reader.h"
#include "buffers/rom_buffer.h"
#include "devices/device_table.h"
#include "host/file_system.h"
#include "host/keys.h"
#include "ops/auto_sequence.h"
#include "ops/blank_security.h"
#include "ops/chip_status.h"
#include "ops/program_verify.h"
#include "ops/read_device.h"
#include "ops/result.h"
#include "shell/configuration.h"
#include "shell/encryption_security_menu.h"
#include "shell/operation_log.h"
#include "shell/program.h"
#include "shell/selection.h"
#include "shell/setup_menu.h"
#include "ui/colours.h"
#include "ui/help.h"
#include "ui/screen_cells.h"
#include "ui/screen_layout.h"
#include "ui/windows.h"

namespace trimlex {

namespace {

constexpr std::string_view kProgramVersion = "Version 4.7";
constexpr std::string_view kLocation = "Westbridge";
constexpr std::string_view kInitialising = "Initialising  TRIMLEX8 ";

// Help topics of Alt+F1 .. Alt+F10 in the main menu, by encryption setting and device kind.
struct MainHelpKey {
  HelpTopic Plain;                  // encryption disabled
  HelpTopic Encrypted;              // encryption enabled
  std::optional<HelpTopic> Eeprom;  // an erasable device, encryption disabled (none: as plain)
};
// The order is fixed: the index is the key's distance from Alt+F1, so Alt+F4 finds entry 3.
constexpr std::array<MainHelpKey, 10> kMainHelpKeys = {{
    // Alt+F1 blank check / erase (erasable: erase in both settings)
    {HelpTopic::Blank, HelpTopic::Blank, HelpTopic::Erase},
    {HelpTopic::Program, HelpTopic::EncryptedProgram, {}},                            // Alt+F2
    {HelpTopic::Verify, HelpTopic::EncryptedVerify, {}},                              // Alt+F3
    {HelpTopic::Security, HelpTopic::EncryptionSecurity, HelpTopic::EepromSecurity},  // Alt+F4
    {HelpTopic::Auto, HelpTopic::EncryptedAuto, {}},                                  // Alt+F5
    {HelpTopic::ReadFile, HelpTopic::ReadFileMenu, {}},                               // Alt+F6
    {HelpTopic::ReadRom, HelpTopic::EncryptedReadRom, {}},                            // Alt+F7
    {HelpTopic::Buffer, HelpTopic::EncryptedBuffer, {}},                              // Alt+F8
    {HelpTopic::Setup, HelpTopic::Setup, {}},                                         // Alt+F9
    {HelpTopic::Quit, HelpTopic::Quit, {}},                                           // Alt+F10
}};

// For an erasable device with encryption off, Alt+F4 gives EepromSecurity, while Alt+F2 has no
// such topic and falls back to Program. Entry 0 is read without a fallback, so its Eeprom topic
// must stay filled in.
HelpTopic MainHelpTopic(const Program& p, int index) {
  const MainHelpKey& k = kMainHelpKeys[static_cast<size_t>(index)];
  const bool eeprom = DeviceTable::Entry(p.Shell.CurrentDevice).IsEeprom;
  if (index == 0 && eeprom) return *k.Eeprom;
  if (p.Shell.Config.EncryptionEnabled != 0) return k.Encrypted;
  return eeprom ? k.Eeprom.value_or(k.Plain) : k.Plain;
}

bool Encrypting(const Program& p) {
  return p.Shell.Config.EncryptionEnabled != 0;
}

void EraseNoResponseNotice(Program& p) {
  p.Con.TextColor(Colour::LightGrey);
  p.Con.TextBackground(Colour::Black);
  p.Con.WriteAt(19, 3, std::string(27, ' '));
}

// Clears what the last operation reported about the chip. KeepSocketMessage, KeepPartMessage and
// ResetSeen are left alone, as they have to outlast a pass of the loop.
void ClearReplyFlags(Program& p) {
  LinkStatus& l = p.Link;
  l.DeviceSecured = l.SocketEmpty = l.ChipFaulty = l.ForeignDevice = l.TransferFailed = false;
}

// The start-up image: the preset hex file and its encryption companion, or the chooser.
void LoadStartupImage(Program& p) {
  ShellState& s = p.Shell;
  if (!s.HexFilePreset) {
    ChooseFile(p.Buffers(), s.HexFileName, "HEX", ChoiceMode::Read);
    return;
  }
  ReadHexFile(p.Buffers());
  if (!s.HexFilePreset || !Encrypting(p)) return;
  // The last three characters are replaced: "IMAGE.HEX" keeps 6 of its 9 and becomes "IMAGE.ENC".
  // The min stops the subtraction from going below zero for a very short name.
  const size_t keep = s.HexFileName.size() - std::min<size_t>(3, s.HexFileName.size());
  s.EncFileName = s.HexFileName.substr(0, keep) + "ENC";
  if (files::CanOpenForReading(s.EncFileName)) {
    ReadEncFile(p.Buffers());
  } else {
    // The companion file is optional, and without it no name may remain that suggests one was
    // loaded.
    s.EncFileName.clear();
  }
}

// The firmware guard before a chip operation: the operation runs when the revision suits the
// device. True when the program is to end.
template <typename Operation>
bool ChipOperation(Program& p, Operation operation) {
  // Fit stays false once the revision has been found too old, even if the user then picks a device
  // that suits it. The operation is skipped in that case and the key must be pressed again.
  const FirmwareCheck check = CheckFirmware(p);
  if (check.Fit) operation();
  return check.Quit;
}

// The function keys of the main menu. True when the program is to end.
bool DispatchExtendedKey(Program& p, uint8_t scan) {
  switch (scan) {
    case key::kF1:
      return ChipOperation(p, [&] {
        const bool eeprom = DeviceTable::Entry(p.Shell.CurrentDevice).IsEeprom;
        RecordedOperation(p, eeprom ? "erase" : "blank", [&] { return BlankOrErase(p.Ops()); });
      });
    case key::kF2:
      return ChipOperation(
          p, [&] { RecordedOperation(p, "program", [&] { return ProgramChip(p.Ops()); }); });
    case key::kF3:
      return ChipOperation(
          p, [&] { RecordedOperation(p, "verify", [&] { return VerifyDevice(p.Ops()); }); });
    case key::kF4:
      return ChipOperation(p, [&] {
        if (Encrypting(p)) {
          EncryptionSecurityMenu(p);
        } else {
          RecordedOperation(p, "security", [&] { return ProgramSecurity(p.Ops()); });
        }
      });
    case key::kF5:
      // The automatic sequence is logged through RecordedPasses, as it returns no single outcome
      // of its own here.
      return ChipOperation(p, [&] { RecordedPasses(p, [&] { AutoSequence(p.Ops()); }); });
    case key::kF6:
      // Reading files and viewing the buffer do not use the chip, so F6 and F8 skip the firmware
      // check.
      if (Encrypting(p)) {
        ReadFileMenu(p.Buffers());
      } else {
        ChooseFile(p.Buffers(), p.Shell.HexFileName, "HEX", ChoiceMode::Read);
      }
      return false;
    case key::kF7:
      return ChipOperation(p, [&] {
        RecordedOperation(p, "read", [&] { return ReadDevice(p.Ops()); });
        // If the programmer is gone after the read, contact is attempted again at once, and
        // LinkState then tells MainLoop whether to go into the idle wait.
        if (!p.Link.ProgrammerPresent) {
          ClearRowFrom(p.Con, 1, kLowerBarRow);
          InitialiseProgrammer(p);
        }
      });
    case key::kF8:
      BufferViewer(p.Buffers(), Encrypting(p));
      return false;
    case key::kF9:
      SetupMenu(p);
      // The device in force after the setup menu is checked against the firmware. No operation is
      // pending, so Fit is ignored.
      return CheckFirmware(p).Quit;
    case key::kF10:
    case key::kAltX:
      return QuitPrompt(p);
    default:
      if (scan >= key::kAltF1 && scan <= key::kAltF10) {
        ShowHelpAndDropKey(p.Ui, MainHelpTopic(p, scan - key::kAltF1), Colour::LightGrey);
      }
      return false;
  }
}

// One key of the main menu. True when the program is to end.
bool DispatchKey(Program& p, uint8_t code) {
  switch (code) {
    case key::kExtended:
      // The second code has to be read here, or it would be taken for a plain key of its own.
      return DispatchExtendedKey(p, p.Con.ReadKey());
    case key::kEsc:
    case 'Q':
    case 'q':
    case 'X':
    case 'x':
      return QuitPrompt(p);
    case '?':
      ShowHelp(p.Ui, MainMenuHelpTopic(p.Link));
      p.Con.TextColor(Colour::LightGrey);
      p.Con.ReadKey();
      return false;
    default:
      return false;
  }
}

// Noticing a programmer restart: the text is looked at after 50 ms and, if it did not announce
// a reset, once more after a further 1100 ms.
bool ResetAnnounced(Program& p) {
  p.Con.DelayMs(50);
  if (WatchForReset(p.Ops())) return true;
  p.Con.DelayMs(1100);
  return WatchForReset(p.Ops());
}

// Waits until a key is pressed or the programmer has reset, which is followed by a firmware
// check. Returns whether the program is to end: `quitting` unless that check asked again.
bool AwaitKeyOrReset(Program& p, bool quitting) {
  // Waiting data is looked at before the keyboard, so a restarted programmer is dealt with before
  // a key acts. Data that announces no reset falls through to the key test. The key is left unread
  // for MainLoop to fetch.
  for (;;) {
    if (p.Port.DataWaiting() && ResetAnnounced(p)) {
      const bool quit = CheckFirmware(p, quitting).Quit;
      // The check has just been made. Left set, the flag would make MainLoop repeat it on the next
      // pass.
      p.Link.ResetSeen = false;
      return quit;
    }
    if (p.Con.KeyPressed()) return quitting;
    p.Con.WaitForKeyOrData();
  }
}

}  // namespace

// The socket message takes precedence when both flags are set.
HelpTopic MainMenuHelpTopic(const LinkStatus& link) {
  if (link.KeepSocketMessage) return HelpTopic::EmptySocket;
  if (link.KeepPartMessage) return HelpTopic::ForeignPart;
  return HelpTopic::MainScreen;
}

// Fills the buffer with 0xFF and reports failure when memory runs out, so that Main can print a
// message and stop before anything else is set up.
bool AllocateRomBuffer(Program& p) {
  try {
    p.Buf.RomBuffer.assign(kRomBufferSize, 0xFF);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

int Main(Program& p) {
  Console& con = p.Con;
  InitWindowManager(p.Windows);
  if (!AllocateRomBuffer(p)) {
    con.ClrScr();
    con.WriteLn("Not enough free heap memory for file buffer!");
    con.WriteLn();
    return 0;
  }
  con.ClrScr();
  p.Shell.ComPort = 1;
  // Needed before LoadConfiguration, which looks up the current device in the table even when the
  // settings name none.
  p.Shell.CurrentDevice = 1;
  p.Link.ResetSeen = false;
  p.Link.DeviceSecured = false;
  const std::string gap(5, ' ');
  p.Shell.BannerLine = "TRIMLEX8 Controller" + gap + std::string(kProgramVersion) + gap +
                       "Norvane Semiconductors" + gap + std::string(kLocation);
  LoadConfiguration(p);
  ShowTitleScreen(p.Con, p.Link.GangMode, p.Link.KeepSocketMessage, p.Link.KeepPartMessage);
  con.WriteAt(1, kStatusRow, p.Shell.BannerLine);
  // Also the upper limit for the port choice in the configuration menu.
  p.Shell.PortCount = 2;
  SelectPort(p);
  if (p.Shell.DevicePreset) HighlightPackage(p.Con, p.Shell.PlccPackage, true);
  SelectDevice(p);
  LoadStartupImage(p);
  ShowBufferStatus(p.Con, p.Buf);
  InitialiseProgrammer(p);
  MainLoop(p);
  ShutDown(p);
  return 0;
}

// Makes contact with the programmer and shows the result. InitialiseProgrammer is used at
// start-up, after a port change, after a failed read and from CheckFirmware.
void InitialiseProgrammer(Program& p) {
  ClearRowFrom(p.Con, 1, kMessageRow);
  WriteAtColour(p.Con, 25, kMessageRow, kInitialising, Colour::Yellow);
  // Set before the handshake, so that one which changes nothing leaves the link marked as not
  // answering.
  p.Link.LinkState = Link::NoResponse;
  p.Con.TextColor(Colour::LightGrey);
  TermReadyHandshake(p.Ops());
  ClearRowFrom(p.Con, 1, kMessageRow);
  ShowResult(p.Ops(), true);
  // Status is collected just when the link state lies from Working to Ready, so this test depends
  // on the order of the Link values. The result is then shown a second time with the status
  // included.
  if (p.Link.LinkState >= Link::Working && p.Link.LinkState <= Link::Ready) {
    CollectStatus(p.Ops());
    ShowResult(p.Ops(), true);
  }
}

// Asks for the revision and, while it is too old for the device, contacts the programmer again and
// offers to quit or choose another device. The loop ends when the revision suits, the user quits
// or the programmer is gone. If the first answer suits, Quit is simply the value passed in.
FirmwareCheck CheckFirmware(Program& p, bool quitting) {
  QueryFirmware(p.Ops());
  FirmwareCheck check{true, quitting};
  bool done = false;
  // Revisions are compared as text, character by character, so an empty one counts as older than a
  // non-empty minimum. Both sides are read afresh on each call, which lets the loop notice a new
  // device or a new answer.
  const auto tooOld = [&p] {
    return p.Link.FirmwareRevision < DeviceTable::Entry(p.Shell.CurrentDevice).MinFirmwareRevision;
  };
  while (tooOld() && !done) {
    check.Fit = false;
    ClearRowFrom(p.Con, 10, kMessageRow);
    InitialiseProgrammer(p);
    // With no programmer there is no revision to judge. The loop ends with Fit false and Quit as
    // it was, leaving the next step to the caller.
    if (!p.Link.ProgrammerPresent) {
      done = true;
      continue;
    }
    p.Front.FirmwareTooOld(DeviceTable::Entry(p.Shell.CurrentDevice));
    check.Quit = QuitPrompt(p);
    if (check.Quit) {
      done = true;
      continue;
    }
    // Without dropping the preset, SelectDevice would have no reason to ask and the same device
    // would be tested again.
    p.Shell.DevicePreset = false;
    SelectDevice(p);
    DrawMenuBar(p.Con, DeviceTable::Entry(p.Shell.CurrentDevice).IsEeprom,
                p.Shell.Config.EncryptionEnabled != 0, p.Buf.EncBufferEmpty);
    QueryFirmware(p.Ops());
  }
  return check;
}

// Holds the program while the programmer does not answer. F9 chooses another port and tries again,
// "?" shows help, another plain key brings up the quit prompt, and a reset announced by the
// programmer ends the wait. MainLoop calls this again for as long as the link stays at NoResponse.
bool IdleWait(Program& p) {
  Console& con = p.Con;
  bool quit = false;
  bool waiting = true;
  con.DiscardKeys();
  while (waiting) {
    if (con.KeyPressed()) {
      const uint8_t code = con.ReadKey();
      if (code == '?') {
        ShowHelp(p.Ui, HelpTopic::NoResponse);
        con.TextColor(Colour::LightGrey);
      } else if (code == key::kExtended) {
        // Reading the scan code consumes the whole extended key, so keys other than F9 are ignored
        // without leaving half a key behind.
        if (con.ReadKey() == key::kF9) {
          EraseNoResponseNotice(p);
          ClearRowFrom(p.Con, 1, kMessageRow);
          p.Shell.PortPreset = false;
          SelectPort(p);
          InitialiseProgrammer(p);
          waiting = false;
        }
      } else {
        EraseNoResponseNotice(p);
        con.DiscardKeys();
        quit = QuitPrompt(p);
        waiting = false;
      }
    }
    if (waiting && p.Port.DataWaiting() && ResetAnnounced(p)) waiting = false;
    // Sleeps just when neither a key nor data is pending, so something that arrived during this
    // pass is handled at once.
    if (waiting && !con.KeyPressed() && !p.Port.DataWaiting()) con.WaitForKeyOrData();
  }
  // Firmware is checked when the link has come back. Otherwise false is returned and the caller's
  // loop waits again.
  if (!quit && p.Link.LinkState != Link::NoResponse) {
    EraseNoResponseNotice(p);
    quit = CheckFirmware(p).Quit;
  }
  return quit;
}

// Returns whether the program is to end. Staying costs a new handshake, so the link state the
// caller sees afterwards is fresh.
bool QuitPrompt(Program& p, bool quitting) {
  Console& con = p.Con;
  bool quit = quitting;
  const std::string blank(18, ' ');
  ClearMessageLines(p.Con);
  con.TextColor(Colour::Black);
  con.TextBackground(Colour::LightGrey);
  con.WriteAt(24, 2, blank);
  con.WriteAt(24, 3, " Exit to DOS Y/N  ");
  con.WriteAt(24, 4, blank);
  con.GotoXY(1, kParkRow);
  con.TextColor(Colour::LightGrey);
  // With the prompt switched off there is no question, and asking to quit is enough.
  if (p.Shell.Config.PromptOnExit == 0) {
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
        ShowHelp(p.Ui, HelpTopic::Quit);
        con.TextColor(Colour::White);
        con.ReadKey();
        // Help ends the prompt without an answer, so the result is the value passed in: with false
        // the user returns to the menu.
        decided = true;
      } else if (code == key::kExtended) {
        // Drops the scan code, which could otherwise equal the letter Y or N and answer the
        // question.
        con.ReadKey();
      }
    }
  }
  con.TextColor(Colour::White);
  con.TextBackground(Colour::Black);
  for (int row = 2; row <= 4; ++row)
    con.WriteAt(24, row, blank);
  con.WriteAt(22, 11, std::string(17, ' '));
  con.GotoXY(1, kParkRow);
  if (!quit) {
    ClearMessageLines(p.Con);
    WriteAtColour(p.Con, 24, kLowerBarRow, kInitialising, Colour::Yellow);
    TermReadyHandshake(p.Ops());
    CollectStatus(p.Ops());
    ShowResult(p.Ops(), true);
    WriteAtColour(p.Con, 24, kLowerBarRow, std::string(23, ' '), Colour::LightGrey);
    con.GotoXY(1, kParkRow);
  }
  // A PC comms error that is still there after the new handshake ends the program even when the
  // user answered N.
  return quit || p.Link.LinkState == Link::PcCommsError;
}

// Each pass waits out a silent programmer, redraws the menu bar, clears the old reply flags, deals
// with a pending reset and then acts on one key. The quit flag is tested between these stages so
// that a decision to leave takes effect before the next key is read.
void MainLoop(Program& p) {
  bool quit = CheckFirmware(p).Quit;
  if (p.Link.LinkState == Link::PcCommsError) quit = QuitPrompt(p, quit);
  while (!quit) {
    // The quit prompt after a PC comms error may leave a programmer that no longer answers:
    // the user chose to stay, so the idle wait takes over.
    while (p.Link.LinkState == Link::NoResponse && !quit)
      quit = IdleWait(p);
    if (quit) break;
    DrawMenuBar(p.Con, DeviceTable::Entry(p.Shell.CurrentDevice).IsEeprom,
                p.Shell.Config.EncryptionEnabled != 0, p.Buf.EncBufferEmpty);
    ClearReplyFlags(p);
    // Handles a reset noticed outside AwaitKeyOrReset, for instance during the previous operation:
    // the firmware is checked and the handshake repeated before the next key.
    if (p.Link.ResetSeen) {
      quit = CheckFirmware(p).Quit;
      TermReadyHandshake(p.Ops());
      p.Link.ResetSeen = false;
    }
    quit = AwaitKeyOrReset(p, quit);
    // A firmware check after a reset may have ended the program: no key then acts.
    if (quit) break;
    quit = DispatchKey(p, p.Con.ReadKey());
    // Keys struck while an operation was running are thrown away, so that they do not start
    // another one.
    p.Con.DiscardKeys();
    while (p.Link.LinkState == Link::NoResponse && !quit)
      quit = IdleWait(p);
    if (p.Link.LinkState == Link::PcCommsError) quit = QuitPrompt(p, quit);
  }
}

// The goodbye has to go out while the port is still open. After closing, the port is left with the
// settings chosen under Exit Parameters, where ExitParams is the index into the table.
void ShutDown(Program& p) {
  p.Programmer.SayGoodbye(p.Link.ProgrammerPresent);
  p.Port.Close();
  p.Port.LeaveConfigured(p.Shell.ComPort,
                         ExitParamTable[static_cast<size_t>(p.Shell.Config.ExitParams)].InitByte);
  p.Con.TextColor(Colour::LightGrey);
  p.Con.TextBackground(Colour::Black);
  CursorOn(p.Con);
  // Back to the full screen before clearing, so that the clearing is not confined to a smaller
  // window.
  p.Con.FullScreen();
  p.Con.ClrScr();
}

}  // namespace trimlex
