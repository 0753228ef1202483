#pragma once
// The serial driver: the only path between the program and the programmer. It turns the open
// parameters into the line settings byte, keeps the receive ring, and sends bytes and texts
// with the bounded transmit wait. Sends never set an ok flag true: the caller sets its flag once,
// passes it through a whole exchange and tests it at the end.

#include <cstdint>
#include <string_view>

#include "host/serial_line.h"

namespace trimlex {

class Pauses;
class ReceiveRing;

class SerialPort {
 public:
  SerialPort(SerialLine& line, Pauses& pauses);

  // The line settings byte that Open programs for the given parameters.
  static uint8_t LineSettingsByte(int baud, char parity, int dataBits, int stopBits);
  // Divisor of the rate code in bits 7-5 of a settings byte (115200 / rate; 110 baud: 1047).
  static int Divisor(uint8_t settings);

  void ResetCounters();
  // True when the port opened; otherwise the result says which device failed and why.
  OpenResult Open(int port, int baud, char parity, int dataBits, int stopBits);
  void Close();
  bool IsOpen() const { return open_; }
  int PortNumber() const { return portNumber_; }

  bool DataWaiting() const;
  bool ReadByte(uint8_t& b);
  void SendByte(uint8_t b, bool& ok);
  void SendText(std::string_view text, bool& ok);
  void SendTextPaced(std::string_view text, int charDelayMs, int afterDelayMs, bool& ok);
  double FillRatio() const;
  void Flush();

  // Shut-down: leaves COM`port` in the format of the given settings byte.
  void LeaveConfigured(int port, uint8_t settings);

 private:
  SerialLine& line_;
  Pauses& pauses_;
  ReceiveRing& ring_;
  bool open_ = false;
  int portNumber_ = 1;
};

}  // namespace trimlex
