#pragma once
// What the program knows of the programmer: the status of the last exchange and the reply
// flags that the programmer's words set.

#include <cstdint>
#include <string>

namespace trimlex {

// The status of the last exchange with the programmer, kept in LinkStatus::LinkState.
enum class Link : uint8_t {
  NoResponse = 0,    // the programmer has not answered
  Working = 1,       // an operation has been sent and is running
  CommsError = 2,    // the programmer reported a communications error
  Complete = 3,      // the last operation completed
  Fail = 4,          // the last operation failed
  Ready = 5,         // the programmer announced itself
  PcCommsError = 6,  // a transmission from the PC failed, or the programmer said so
};

struct LinkStatus {
  Link LinkState = Link::NoResponse;
  bool ProgrammerPresent = true;
  bool GangMode = false;
  bool ResetSeen = false;
  bool DeviceSecured = false;
  bool ForeignDevice = false;
  bool SocketEmpty = false;
  bool ChipFaulty = false;
  bool TransferFailed = false;
  // A note beside the result panel that must survive the next panel reset.
  bool KeepSocketMessage = false;
  bool KeepPartMessage = false;
  std::string FirmwareRevision = " unknown";  // at most 10 characters
};

}  // namespace trimlex
