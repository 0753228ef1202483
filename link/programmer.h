#pragma once
// The programmer as the operations talk to it: the command words and records go out through the
// serial driver, and what comes back is collected into plain values (with the classifiers of
// replies.h). It keeps no state of its own and draws nothing: what a reply means for the link
// status and the screen is for its caller to decide.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "link/replies.h"
#include "link/serial_port.h"

namespace trimlex {

class Pauses;

class Programmer {
 public:
  // `pauses` gives the pauses of the exchanges (the same clock as every other pause of the
  // program).
  Programmer(SerialPort& port, Pauses& pauses) : port_(port), pauses_(pauses) {}

  SerialPort& port() { return port_; }
  void Pause(int ms);

  // Sends a link word whose transmission failure nobody reports.
  void Send(std::string_view text);
  // What waits on the line (at most 255 bytes), then the rest is flushed.
  std::string Drain();
  // The LEDSTATUS lines waiting on the line: the state of the last one that names one.
  std::optional<Link> ReadStatusLines();
  // The status after a chip operation: the reply waiting, or else the answer to LEDSTATUS;
  // a gang programmer is asked LEDSTATUS once more in any case.
  Reply CollectStatus(bool gang);
  // RELEASEFAIL and TERM READY, then the announcement; the line is flushed afterwards.
  Announcement Announce();
  // True when what waits on the line announces a restart.
  bool ResetAnnounced();
  // Sends the command that starts a chip operation. Only what comes after it answers it: bytes
  // left from an earlier exchange (a reply that came after its wait was over) are dropped first,
  // until the line is quiet. True when a restart was announced among them.
  bool SendChipCommand(std::string_view command, bool& ok);
  // After a command that takes time: polls every 50 ms until a byte waits or more than
  // `maxPolls` polls have passed.
  void WaitForReply(int maxPolls);
  // The revision that the FIRMWARE reply names, " unknown" when it names none.
  std::string QueryFirmware();
  // The failing address the programmer holds, nothing for a reply that is no address.
  std::optional<uint16_t> QueryFailAddress();
  void HoldFail();
  void ReleaseFail();
  // GOODBYE; `ok` goes false when it could not be sent.
  void SayGoodbye(bool& ok);

 private:
  bool DropUntilQuiet();
  void AskLedStatus(int waitMs, Link& state);
  std::string ReadFirmwareLine();

  SerialPort& port_;
  Pauses& pauses_;
};

}  // namespace trimlex
