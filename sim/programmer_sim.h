#pragma once
// The simulated TRIMLEX8: the programmer's firmware as the program meets it on the line. It
// keeps a chip per socket and answers the whole command language. It knows no clock: every
// byte comes in with the time it arrived, and bytes go out only when the line asks for them,
// so the same core runs in virtual time (tests), in real time (--simulate) and behind a
// pseudo-terminal (trimlex8-sim). The reply texts are listed in sim/README.md.

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "host/line_peer.h"

namespace trimlex {

// The character of a READ DEV record that a noisy line garbles (its lowest bit flips).
enum class GarbledField {
  Length,   // the second length digit: ":40" arrives as ":41"
  Address,  // the last address digit
  Data,     // the first data digit
};

// A chip command the programmer does not hear, as when noise garbles it past recognising: it
// gets no reply and starts nothing, so LEDSTATUS still tells the previous operation's result.
struct DeafCommand {
  std::string Verb;  // its command word: PROGRAM, VERIFY, READ DEV, BLANK, ERASE, SECURITY, ...
  int Times = 0;     // deaf to the first Times of these commands only; 0: to every one
};

// The command words of DeafCommand::Verb, with each item's ":N" limit: "PROGRAM,VERIFY:1".
// False, and `deaf` partly filled, when an item is not understood.
bool ParseDeafSpec(std::string_view spec, std::vector<DeafCommand>& deaf);

// The conditions a test or the command line can give the programmer. They may be changed
// between exchanges (Options()); the chip conditions apply to socket 1.
struct SimOptions {
  std::string FirmwareRevision = "Rev 6.3";  // third line of the FIRMWARE reply
  bool GangMode = false;                     // a multi-socket programmer
  int GangSockets = 4;                       // sockets in gang mode
  bool EmptySocket = false;                  // no chip in socket 1
  bool FaultyChip = false;                   // the chip in socket 1 does not respond properly
  bool ForeignPart = false;                  // not a maker's part, until IDENTIFY OFF
  bool SecuredChip = false;                  // the chip in socket 1 starts secured
  int32_t FailAtAddress = -1;                // a ROM location that will not program or verify
  bool Silent = false;                       // answers nothing at all
  bool ResetAtPowerUp = false;               // announces "RESET" when it starts
  int64_t ReplyLatencyUs = 2000;             // from the end of a command to the first reply byte
  int GarbledRecord = -1;                    // a READ DEV record (from 0) arrives garbled
  GarbledField GarbledIn = GarbledField::Length;  // in this field
  // A slow chip: the programmer's own work (blank check, erase, the security and lock steps,
  // burning each record) takes this many times as long.
  double WorkFactor = 1.0;
  // The chip in socket 1 lasts in this file (sim/chip_file.h): read before each greeting and
  // operation when it changed (a chip put in or taken out), written when an operation changed
  // the chip. Made with the chip the simulator starts with when missing. None when empty.
  std::string ChipFile = {};
  std::vector<DeafCommand> Deaf = {};  // chip commands it does not hear
};

// The chip in one socket.
struct SimChip {
  static constexpr int kMaxRom = 0xC000;
  std::vector<uint8_t> Rom = std::vector<uint8_t>(kMaxRom, 0xFF);
  std::array<uint8_t, 64> Encryption{};  // the encryption array (0xFF when unprogrammed)
  int EncryptionMask = 0;                // 0 until the array is programmed, then 0x1F or 0x3F
  bool EncryptionLocked = false;
  bool Secured = false;  // security bits (or the security byte of the erasable parts)
  bool Failed = false;   // failed the last operation
  bool Held = false;     // a held failure: skipped until RELEASEFAIL
  SimChip() { Encryption.fill(0xFF); }
};

class ProgrammerSim : public LinePeer {
 public:
  explicit ProgrammerSim(SimOptions options = {});

  void Receive(uint8_t b, int64_t nowUs) override;
  bool Transmit(int64_t nowUs, uint8_t& b) override;
  int64_t NextTransmitUs() const override;

  // The programmer restarts (reset button, power cycle): its session state is cleared and it
  // announces "RESET". The chips stay in their sockets.
  void AnnounceReset(int64_t nowUs);

  SimOptions& Options() { return options_; }
  SimChip& Chip(int socket = 0) { return chips_[static_cast<size_t>(socket)]; }
  const SimChip& Chip(int socket = 0) const { return chips_[static_cast<size_t>(socket)]; }
  int Sockets() const { return static_cast<int>(chips_.size()); }
  // Bytes waiting to go out (a queue that must not grow without bound).
  size_t Queued() const { return out_.size(); }
  int RomSize() const { return romSize_; }  // of the device named in the last command
  bool GoodbyeSeen() const { return goodbyeSeen_; }
  // The chip commands (" NORVANE " + name + verb) recognised so far.
  int CommandsHeard() const { return commandsHeard_; }
  bool ReadAborted() const { return readAborted_; }
  bool XoffInForce() const { return xoff_; }

 private:
  enum class Mode { Idle, Program, Verify, Encrypt, Read };
  enum class Result { None, Completed, Failed, PcComms, Communic };

  void ReceiveByte(uint8_t b, int64_t nowUs);
  void TakeChipFromFile();
  void KeepChipInFile();
  void HandleCommandByte(uint8_t b, int64_t nowUs);
  bool Hears(std::string_view verb);
  void StartDeviceCommand(std::string_view name, std::string_view verb, int64_t nowUs);
  void HandleRecordByte(uint8_t b, int64_t nowUs);
  void RecordComplete(int64_t nowUs);
  void ApplyProgramRecord(int address, const std::vector<uint8_t>& data, int64_t nowUs);
  void ApplyVerifyRecord(int address, const std::vector<uint8_t>& data, int64_t nowUs);
  void ApplyEncryptRecord(int address, const std::vector<uint8_t>& data, int64_t nowUs);
  void EndOfStream(int64_t nowUs);
  bool PacedWell(int dataBytes) const;
  int64_t WorkUs(int64_t us) const;
  void TimedOperation(std::string_view verb, int64_t nowUs);
  bool StartOperation(Mode mode, std::string_view verb, int64_t nowUs);
  bool MarkFailed(SimChip& chip, int address, std::string_view reply, int64_t nowUs);
  void Finish(Result result, std::string_view reply, int64_t nowUs);
  void Say(std::string_view text, int64_t atUs);
  void SayStatus(int64_t nowUs);
  void SayFirmware(int64_t nowUs);
  void QueueReadLine();
  uint8_t ReadOutByte(const SimChip& chip, int address) const;
  bool AnyFailed() const;
  void ResetSession();

  SimOptions options_;
  std::vector<SimChip> chips_;
  struct OutByte {
    int64_t AtUs;
    uint8_t B;
  };
  std::deque<OutByte> out_;
  std::string command_;  // recent command text (commands carry no terminator)
  Mode mode_ = Mode::Idle;
  Result lastResult_ = Result::None;
  int romSize_ = 0x1000;
  bool eepromDevice_ = false;
  bool identifyOff_ = false;
  bool goodbyeSeen_ = false;
  int commandsHeard_ = 0;
  std::map<std::string, int> commandsSent_;  // chip commands by word, heard or not
  int failAddress_ = -1;                     // of the last failed operation
  uint8_t previousByte_ = 0;
  // Record being received.
  std::string record_;
  bool blankBeforeRecord_ = false;
  bool securityWrite_ = false;
  int64_t recordFirstUs_ = 0;
  int64_t lastByteUs_ = 0;  // arrival of the previous byte of the stream
  int64_t lastRecordEndUs_ = 0;
  int recordsTaken_ = 0;
  int encryptBytes_ = 0;
  // Read stream.
  int readAddress_ = 0;
  bool readEndSent_ = false;
  bool xoff_ = false;
  bool escPending_ = false;
  bool readAborted_ = false;
  // The chip file: its text as last read or written, the socket it holds empty, and an
  // operation since that may have changed the chip.
  std::string chipText_;
  bool socketEmpty_ = false;
  bool chipTouched_ = false;
};

}  // namespace trimlex
