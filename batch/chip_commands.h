#pragma once
// The batch commands that talk to the programmer: info, blank, erase, program, verify, read,
// secure, auto and encrypt. Each greets the programmer as the full screen does at start-up,
// checks its firmware against the device, runs the very operation the function key runs, with a
// front end that asks nobody, and ends with GOODBYE. A station (batch/station.h) runs the chip
// work of each of its slots at once through RunPortWork, on the slot's own wire.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "batch/image_files.h"
#include "batch/lot_tally.h"
#include "batch/progress.h"
#include "batch/serial_chips.h"
#include "log/production_log.h"

namespace trimlex {
class Clock;
class ReceiveRing;
class SerialLine;
}  // namespace trimlex

namespace trimlex::batch {

// Makes the serial line of the host options (the device behind COM1/COM2, or the simulator).
using LineMaker = std::function<std::unique_ptr<SerialLine>(ReceiveRing&)>;

// The production job a command runs for: the lot it tallies and what each chip checks first.
struct LotRun {
  std::string JobName;
  std::string Lot;
  std::string JobSha256;  // of the job file's bytes
  int Count = 0;          // the chips the lot holds
  std::string ImageSha256;
  std::string TableSha256;  // none when no table is in use
  int Passed = 0;           // the lot's chips that earlier runs judged, from the log
  int Failed = 0;
  std::string JobFile = "";  // as the command line names it
  std::string Signer = "";   // fingerprint of the key that signed the job; empty: unsigned
};

struct ChipCommand {
  std::string Command;  // info, blank, erase, program, verify, read, secure, auto, encrypt
  std::string File;     // the image to program or verify, the file a read writes, the table
  // The encryption table in use while programming, verifying, reading and sequencing: the
  // chip's read-out is the ROM XNOR this table. None when empty.
  std::string Table;
  int Device = 0;     // none: info without --device, which does not look into the socket
  bool Plcc = false;  // the 44-pin package
  int Port = 1;
  std::string PortPath;  // the device --port names, as given; empty for COM1 and COM2
  std::string Slot;      // the station's slot the command works in; empty on one port
  ImageFormat Format = ImageFormat::Ihex;
  uint32_t Offset = 0;
  ImageWrite Write;          // how a read writes its file
  bool Force = false;        // a read may overwrite its file
  bool Verify = true;        // program verifies after programming
  bool IdentifyOff = false;  // a foreign part is programmed anyway
  bool Secure = false;       // auto sets the security bit or key
  bool Lock = false;         // auto locks the encryption array when it sets no security bit
  bool Repeat = false;       // auto goes on chip after chip
  bool HandsFree = false;    // auto waits for each chip to be put in (and taken out)
  bool VerifyAll = true;     // verify sends every location, not only the defined ones
  // Verify reads the chip back and compares it; else the programmer's VERIFY (a gang programmer
  // gets that all the same).
  bool VerifyByReadBack = true;
  bool Json = false;
  bool Quiet = false;
  std::string Trace;  // the wire trace file, none when empty
  // program and auto put a serial number of this scheme into each chip; none when empty
  std::optional<SerialRun> Serial;
  prodlog::LogSettings Log;
  std::optional<LotRun> Lot;  // the job's lot, none for a command outside a job
  // The bytes of the image and of the table as a job's check read and hashed them, loaded
  // instead of reading the files again; none to read the files.
  std::optional<std::string> ImageBytes, TableBytes;
};

int RunChipCommand(const ChipCommand& command, const LineMaker& makeLine);

// The line of a command's port: the device --port names, else the host's line (COM1, COM2, the
// simulated programmer).
LineMaker LineOf(const ChipCommand& c, const LineMaker& hostLine);

// The line to one programmer and the clock its pauses and waits run on.
class ProgrammerWire {
 public:
  virtual ~ProgrammerWire() = default;
  virtual Clock& clock() = 0;
  virtual SerialLine& line() = 0;
};
// Makes the wire of a command's port; nothing, with the problem, when it cannot be made (the
// trace file cannot be written).
using WireMaker =
    std::function<std::unique_ptr<ProgrammerWire>(const ChipCommand&, std::string& problem)>;
// The host's wire: the command's line (LineOf) on a real clock that wakes when a byte comes,
// with the wire trace in front of it when the command asks for one.
WireMaker HostWire(const LineMaker& hostLine);

// The production log of a command: one for the one port, or for every slot of a station.
class LogKeeper;
std::shared_ptr<LogKeeper> OpenChipLog(const ChipCommand& c);
// The end of the command: the floor's server is given its drain time (ChipCommand::Json: the
// last line says how the sending ended).
void EndChipLog(LogKeeper& log, bool asJson);

class RunLot;
// The lot of a job's command, its places in the production log; nothing, with the problem, when
// the log cannot be opened.
std::unique_ptr<RunLot> OpenRunLot(const ChipCommand& c, std::string& problem);

// What a station gives the chip work of one of its slots.
struct SlotHooks {
  // Waits for the operator to start the next chip in the slot: true when it is to run; false
  // ends the slot's run (q, end of input, a signal).
  std::function<bool()> NextChip;
  // Told the JSON object of each chip record as it is closed.
  std::function<void(const nlohmann::json&)> ChipResult;
  // Told every step and line of the slot instead of standard error.
  Progress::Watcher* Watcher = nullptr;
  // Hands-free: true once the operator ended the run (a wait for a chip ends then); told each
  // chip put in ("chip-inserted") and taken out ("chip-removed"), and the line lost and back
  // ("line-lost", "line-back").
  std::function<bool()> Stopped;
  std::function<void(const char*)> Presence;
};

// What the chip work of one port is given: its wire, the production log, the lot it counts in
// (none: the command opens its own) and, in a station, its slot's hooks.
struct PortWork {
  WireMaker MakeWire;
  LogKeeper& Log;
  RunLot* Lot = nullptr;
  const SlotHooks* Slot = nullptr;
};

// The chip work of the command `c` on one port; its exit status. A station runs one for each of
// its slots at once (the signals noted through NotedSignal; a command on one port notes them
// itself).
int RunPortWork(const ChipCommand& c, const PortWork& work);

// The termination signal noted for the chip work in hand (0: none).
std::atomic<int>& NotedSignal();

// What the ending of a run of `lot` says with --json when no chip was left for it: the job, the
// lot, the job's SHA-256 and `tally`.
nlohmann::json LotEndingFields(const LotRun& lot, const LotTally& tally);

}  // namespace trimlex::batch
