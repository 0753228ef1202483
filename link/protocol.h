#pragma once
// The command language of the programmer: command texts and the link words.

#include <cstdint>
#include <string>
#include <string_view>

namespace trimlex {

struct Program;

// Control characters of the line: the program's flow control and abort during a chip read,
// and the ends of the programmer's replies (LF ends a line, the firmware reply uses CR, Ctrl-Z
// ends a reply).
namespace line_char {
inline constexpr uint8_t kLf = 0x0A;
inline constexpr uint8_t kCr = 0x0D;
inline constexpr uint8_t kXon = 0x11;
inline constexpr uint8_t kXoff = 0x13;
inline constexpr uint8_t kCtrlZ = 0x1A;
inline constexpr uint8_t kEsc = 0x1B;
}  // namespace line_char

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
