#pragma once
// The command language of the programmer: command texts and the link words.

#include <cstdint>
#include <string>
#include <string_view>

namespace trimlex {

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

// " NORVANE " + the device's firmware name + the package suffix + verb: the command of a chip
// operation.
std::string DeviceCommandFor(std::string_view deviceName, std::string_view packageSuffix,
                             std::string_view verb);

}  // namespace trimlex
