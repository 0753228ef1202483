/*
 * Builds the Telnet bytes that set up a remote serial line and splits the received stream into
 * data and messages. The builders keep no state: LineFormat joins the results of SetBaudRate and
 * ComPortCommand, and the latter passes each value byte through Escaped. Decoder carries state
 * between calls, so one instance must get a connection's bytes in order; the messages it collects
 * are what Answer takes.
 */
#include "host/rfc2217.h"

namespace trimlex::rfc2217 {

namespace {

constexpr int kDataBitsBase = 5;
// SET-PARITY values: 1 none, 2 odd, 3 even.
constexpr uint8_t kParityNone = 1;
constexpr uint8_t kParityOdd = 2;
constexpr uint8_t kParityEven = 3;
constexpr uint32_t kBauds[8] = {110, 150, 300, 600, 1200, 2400, 4800, 9600};

// Options the client performs itself, checked against a DO; WeAsk holds those wanted from the
// server, checked against a WILL.
bool WeOffer(uint8_t option) {
  return option == kBinary || option == kComPort;
}

bool WeAsk(uint8_t option) {
  return option == kBinary || option == kSuppressGoAhead;
}

}  // namespace

std::string Escaped(uint8_t b) {
  const char c = static_cast<char>(b);
  return b == kIac ? std::string{c, c} : std::string{c};
}

std::string Negotiation(uint8_t verb, uint8_t option) {
  return {static_cast<char>(kIac), static_cast<char>(verb), static_cast<char>(option)};
}

std::string ComPortCommand(uint8_t command, const std::string& value) {
  std::string out = {static_cast<char>(kIac), static_cast<char>(kSb), static_cast<char>(kComPort),
                     static_cast<char>(command)};
  for (char c : value)
    out += Escaped(static_cast<uint8_t>(c));
  return out + std::string{static_cast<char>(kIac), static_cast<char>(kSe)};
}

std::string SetBaudRate(uint32_t baud) {
  std::string value;
  // 9600 is 0x2580 and goes out as 0, 0, 37, 128.
  for (int shift = 24; shift >= 0; shift -= 8)
    value += static_cast<char>((baud >> shift) & 0xFF);
  return ComPortCommand(kSetBaudRate, value);
}

// The shift leaves three bits, 0 to 7, so the index stays inside the table: 0xE3 gives 7, which is
// 9600.
uint32_t LineRate(uint8_t settings) {
  return kBauds[settings >> 5];
}

uint32_t RateOf(const std::string& value) {
  if (value.size() != 4) return 0;
  uint32_t rate = 0;
  // The cast matters where char is signed: 0x80 would otherwise widen to a negative number and set
  // the upper bits.
  for (char c : value)
    rate = rate << 8 | static_cast<uint8_t>(c);
  return rate;
}

std::string LineFormat(uint8_t settings) {
  // Even needs both bits and is tested first, since 0x18 also passes the odd test; 0x10 alone
  // counts as none.
  const uint8_t parity = (settings & 0x18) == 0x18 ? kParityEven
                         : (settings & 0x08) != 0  ? kParityOdd
                                                   : kParityNone;
  auto one = [](uint8_t v) { return std::string(1, static_cast<char>(v)); };
  return SetBaudRate(LineRate(settings)) +
         ComPortCommand(kSetDataSize, one(static_cast<uint8_t>(kDataBitsBase + (settings & 3)))) +
         ComPortCommand(kSetParity, one(parity)) +
         ComPortCommand(kSetStopSize, one((settings & 0x04) != 0 ? 2 : 1)) +
         ComPortCommand(kSetControl, one(kNoFlowControl));
}

void Decoder::Feed(uint8_t b, std::string& data, std::vector<Said>& said) {
  switch (state_) {
    case State::kData:
      if (b == kIac)
        state_ = State::kIac;
      else
        data += static_cast<char>(b);
      return;
    case State::kIac:
      if (b == kIac) {
        data += static_cast<char>(b);
        state_ = State::kData;
      } else if (b == kSb) {
        sub_.clear();
        state_ = State::kSub;
      } else if (b >= kWill && b <= kDont) {
        verb_ = b;
        state_ = State::kOption;
      } else {
        state_ = State::kData;  // a command without an option (NOP, GA...): nothing to do
      }
      return;
    case State::kOption:
      said.push_back({verb_, b, {}});
      state_ = State::kData;
      return;
    case State::kSub:
      if (b == kIac)
        state_ = State::kSubIac;
      else
        sub_ += static_cast<char>(b);
      return;
    case State::kSubIac:
      if (b == kSe) {
        // A sub-negotiation of another option, or one too short to hold a command, is dropped.
        if (sub_.size() >= 2 && static_cast<uint8_t>(sub_[0]) == kComPort)
          said.push_back({kSb, static_cast<uint8_t>(sub_[1]), sub_.substr(2)});
        state_ = State::kData;
      } else {
        sub_ += static_cast<char>(b);  // IAC IAC inside: one 255 of the value
        state_ = State::kSub;
      }
      return;
  }
}

// A sub-negotiation (kSb) falls to the default as well and gets no answer.
std::string Answer(const Said& s) {
  switch (s.Verb) {
    case kDo:
      return WeOffer(s.Option) ? "" : Negotiation(kWont, s.Option);
    case kWill:
      return WeAsk(s.Option) ? "" : Negotiation(kDont, s.Option);
    default:
      return "";  // a refusal (DONT, WONT) is acknowledged by nobody
  }
}

}  // namespace trimlex::rfc2217
