#pragma once
// The Telnet side of a terminal server's port (the COM port option): the commands that set the
// server's serial line, the escaping of data bytes, and a decoder that separates the line's data
// from the server's option negotiation and replies.

#include <cstdint>
#include <string>
#include <vector>

namespace trimlex::rfc2217 {

constexpr uint8_t kIac = 255;
constexpr uint8_t kDont = 254;
constexpr uint8_t kDo = 253;
constexpr uint8_t kWont = 252;
constexpr uint8_t kWill = 251;
constexpr uint8_t kSb = 250;
constexpr uint8_t kSe = 240;

constexpr uint8_t kBinary = 0;
constexpr uint8_t kSuppressGoAhead = 3;
constexpr uint8_t kComPort = 44;

// Client-to-server commands of the COM port option; the server answers each with its code + 100.
constexpr uint8_t kSetBaudRate = 1;
constexpr uint8_t kSetDataSize = 2;
constexpr uint8_t kSetParity = 3;
constexpr uint8_t kSetStopSize = 4;
constexpr uint8_t kSetControl = 5;
constexpr uint8_t kPurgeData = 12;
constexpr uint8_t kReplyOffset = 100;

// SET-CONTROL values.
constexpr uint8_t kNoFlowControl = 1;
constexpr uint8_t kDtrOn = 8;
constexpr uint8_t kDtrOff = 9;
constexpr uint8_t kRtsOn = 11;
constexpr uint8_t kRtsOff = 12;
// PURGE-DATA: the server's receive buffer (what the programmer sent before the line was ours).
constexpr uint8_t kPurgeReceived = 1;

// The byte as it goes in the data stream: IAC doubled.
std::string Escaped(uint8_t b);
// IAC `verb` `option`.
std::string Negotiation(uint8_t verb, uint8_t option);
// IAC SB COM-PORT `command` `value` IAC SE, IAC bytes of the value doubled.
std::string ComPortCommand(uint8_t command, const std::string& value);
// SET-BAUDRATE with the rate as four bytes, most significant first; 0 asks the current rate.
std::string SetBaudRate(uint32_t baud);
// The rate of a settings byte in baud.
uint32_t LineRate(uint8_t settings);
// The rate in the value of a SET-BAUDRATE answer; 0 when it is no rate.
uint32_t RateOf(const std::string& value);
// The commands that put the server's line into the format of a settings byte (serial_line.h):
// rate, word length, parity, stop bits, no flow control (XON and XOFF are data to the program).
std::string LineFormat(uint8_t settings);

// Something the server said outside the data: a negotiation (DO, DONT, WILL, WONT an option)
// or a sub-negotiation of the COM port option (Verb kSb, Option its command, Value the rest).
struct Said {
  uint8_t Verb = 0;
  uint8_t Option = 0;
  std::string Value;
  bool operator==(const Said&) const = default;
};

// Reads the server's stream a byte at a time, across any split of it into reads.
class Decoder {
 public:
  // Feeds one byte; a data byte goes to `data`, a completed negotiation to `said`.
  void Feed(uint8_t b, std::string& data, std::vector<Said>& said);

 private:
  enum class State : uint8_t { kData, kIac, kOption, kSub, kSubIac };
  State state_ = State::kData;
  uint8_t verb_ = 0;
  std::string sub_;
};

// The answer to the server's negotiation `s` from a client that offered BINARY and the COM port
// option and asked for the server's BINARY and SUPPRESS-GO-AHEAD when it connected: nothing for
// those (the client spoke first), a refusal of every other option. Empty when no answer is due.
std::string Answer(const Said& s);

}  // namespace trimlex::rfc2217
