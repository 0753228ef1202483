/*
 * Simulates a serial wire in virtual time: a byte in either direction reaches its receiver through
 * a clock event one character time after it starts. Sending first advances the clock until the
 * transmitter is free. After a delivery Poke asks the peer when it next transmits, and Pull takes
 * one byte then and pokes again. Events capture a session or generation number and do nothing once
 * it is outdated. A clock must be bound and a peer attached before Open succeeds.
 */
#include "host/testing/virtual_line.h"

#include <algorithm>
#include <cstdio>

#include "host/line_peer.h"
#include "host/testing/virtual_clock.h"

namespace trimlex {

namespace {
constexpr std::array<int64_t, 8> kRates = {110, 150, 300, 600, 1200, 2400, 4800, 9600};
}  // namespace

int64_t VirtualLine::CharTimeUs(uint8_t settings) {
  // The top three bits index the table, so the index stays within 0 to 7.
  const int64_t rate = kRates[settings >> 5];
  const int64_t dataBits = 5 + (settings & 0x03);
  const int64_t parityBits = (settings & 0x08) != 0 ? 1 : 0;
  const int64_t stopBits = (settings & 0x04) != 0 ? 2 : 1;
  const int64_t bits = 1 + dataBits + parityBits + stopBits;
  // Half the rate is added to round to the nearest microsecond: 0xE3 gives 9600 baud and 10 bits,
  // so 10004800 / 9600 = 1042.
  return (bits * 1000000 + rate / 2) / rate;
}

void VirtualLine::AttachPeer(int port, LinePeer* peer) {
  peers_[static_cast<size_t>(port == 2 ? 1 : 0)] = peer;
}

void VirtualLine::SetPeerGone(bool gone) {
  gone_ = gone;
  ++pullGeneration_;
  pullAtUs_ = -1;
  if (!gone) Poke();
}

OpenResult VirtualLine::Open(int port, uint8_t settings) {
  // Ends the old session first, so its bytes in flight cannot reach the new one.
  Close();
  port_ = port == 2 ? 2 : 1;
  if (Peer() == nullptr || gone_ || clock_ == nullptr) return {OpenFault::kMissing, ""};
  open_ = true;
  settings_ = settings;
  charUs_ = CharTimeUs(settings);
  txFreeUs_ = rxFreeUs_ = clock_->NowUs();
  Poke();
  return {};
}

void VirtualLine::Close() {
  open_ = false;
  ++session_;
  ++pullGeneration_;
  pullAtUs_ = -1;
}

bool VirtualLine::SendByte(uint8_t b) {
  if (!open_ || clock_ == nullptr) return false;
  if (dead_ || gone_) {
    clock_->Advance(kSendTimeoutChars * charUs_);
    return false;
  }
  // Two sends at time 0 with 1042 us characters start at 0 and 1042 and arrive at 1042 and 2084.
  const int64_t waitUs = txFreeUs_ - clock_->NowUs();
  if (waitUs > 0) clock_->Advance(waitUs);
  const int64_t startUs = clock_->NowUs();
  const int64_t arrivalUs = startUs + charUs_;
  txFreeUs_ = arrivalUs;
  transcript_.push_back(WireByte{true, b, startUs});
  clock_->Schedule(arrivalUs, [this, b, arrivalUs, session = session_] {
    if (session != session_ || gone_ || Peer() == nullptr) return;
    Peer()->Receive(b, arrivalUs);
    Poke();
  });
  return true;
}

int64_t VirtualLine::UsUntilNextByte() const {
  if (!open_ || clock_ == nullptr) return 0;
  return std::max<int64_t>(txFreeUs_ - clock_->NowUs(), 0);
}

void VirtualLine::LeaveConfigured(int port, uint8_t settings) {
  leftPort_ = port;
  leftSettings_ = settings;
}

void VirtualLine::Poke() {
  if (!open_ || gone_ || clock_ == nullptr || Peer() == nullptr) return;
  const int64_t next = Peer()->NextTransmitUs();
  if (next == kForever) return;
  SchedulePull(std::max({next, rxFreeUs_, clock_->NowUs()}));
}

void VirtualLine::SchedulePull(int64_t atUs) {
  // An earlier pending pull is enough, because Pull pokes again; a later one is replaced by
  // raising the generation.
  if (pullAtUs_ >= 0 && pullAtUs_ <= atUs) return;
  pullAtUs_ = atUs;
  clock_->Schedule(atUs, [this, generation = ++pullGeneration_] { Pull(generation); });
}

void VirtualLine::Pull(uint64_t generation) {
  if (generation != pullGeneration_) return;
  // Cleared before Poke, or SchedulePull would take this finished pull for a pending one and
  // schedule nothing.
  pullAtUs_ = -1;
  if (!open_ || gone_ || Peer() == nullptr) return;
  const int64_t now = clock_->NowUs();
  uint8_t b = 0;
  if (Peer()->Transmit(now, b)) {
    transcript_.push_back(WireByte{false, b, now});
    rxFreeUs_ = now + charUs_;
    clock_->Schedule(rxFreeUs_, [this, b, session = session_] {
      if (session == session_ && !gone_) ring_.Push(b);
    });
  } else if (Peer()->NextTransmitUs() <= now) {
    // Poking here would schedule a pull for this same moment again and again, and time would never
    // move on.
    return;  // nothing due after all; the next received byte looks again
  }
  Poke();
}

namespace {
void AppendEscaped(std::string& out, uint8_t b) {
  switch (b) {
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\n':
      out += "\\n";
      return;
    default:
      break;
  }
  if (b >= 0x20 && b < 0x7F) {
    out.push_back(static_cast<char>(b));
    return;
  }
  char hex[8];
  std::snprintf(hex, sizeof hex, "\\x%02X", b);
  out += hex;
}
}  // namespace

std::string RenderTranscript(const std::vector<WireByte>& transcript, int minPauseMs) {
  std::string out;
  const WireByte* previous = nullptr;
  for (const WireByte& w : transcript) {
    // Measured from start to start, so it includes the character time: starts at 0 and 5600 give
    // "+6ms", and the pause opens a new run even in the same direction.
    const int64_t gapUs = previous != nullptr ? w.StartUs - previous->StartUs : 0;
    const bool pause = previous != nullptr && gapUs >= int64_t{minPauseMs} * 1000;
    const bool newRun = previous == nullptr || pause || previous->ToPeer != w.ToPeer;
    if (newRun) {
      if (previous != nullptr) out += "\" ";
      if (pause) out += "+" + std::to_string((gapUs + 500) / 1000) + "ms ";
      out += w.ToPeer ? "> \"" : "< \"";
    }
    AppendEscaped(out, w.Byte);
    previous = &w;
  }
  if (previous != nullptr) out += "\"";
  return out;
}

}  // namespace trimlex
