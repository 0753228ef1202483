#pragma once
// The slots of a station as a file names them once (TOML): a bench's layout, so that every run
// on it drives the same programmers under the same names.
//
//   [[slot]]
//   name = "left"                                   # as the view and the log name the slot
//   port = "/dev/serial/by-id/usb-FTDI_A1-if00-port0"
//   package = "44PIN"                               # optional: the command's package else

#include <string>
#include <vector>

namespace trimlex::batch {

// The most slots one station drives.
inline constexpr size_t kMostSlots = 64;

struct StationSlot {
  std::string Name;     // the slot's name; empty: it is known by its number
  std::string Port;     // /COM1, /COM2 or the programmer's device path
  std::string Package;  // 40PIN or 44PIN; empty: the command's
};

struct SlotsRead {
  std::vector<StationSlot> Slots;
  std::string Problem;  // "FILE:LINE: what is wrong"; empty when the file was read
};

// The slots of the file `file`.
SlotsRead ReadSlotsFile(const std::string& file);
// The same for the file's text `text`.
SlotsRead ReadSlotsText(const std::string& file, const std::string& text);

// Why `port` names no port a slot can use: empty when it is /COM1, /COM2 (any letter case) or a
// device path.
std::string PortProblem(const std::string& port);

}  // namespace trimlex::batch
