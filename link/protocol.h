#pragma once
// The command language of the programmer: command texts and the link words.

#include <string>
#include <string_view>

namespace trimlex {

struct Program;

// " NORVANE " + FirmwareName of the current device + PackageSuffix + verb.
std::string DeviceCommand(const Program& p, std::string_view verb);
// The same prefix with a given device name (the two exchanges that do not use FirmwareName).
std::string DeviceCommandFor(const Program& p, std::string_view deviceName, std::string_view verb);
// Sends a link word whose transmission failure nobody reports.
void SendCommand(Program& p, std::string_view text);
// After a command that takes time: polls every 50 ms until a byte waits or more than
// 10 x EraseWaitUnits polls have passed.
void WaitForReply(Program& p);
void HoldFail(Program& p);
void ReleaseFail(Program& p);
void SayGoodbye(Program& p);

}  // namespace trimlex
