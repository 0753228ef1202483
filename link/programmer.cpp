#include "link/programmer.h"

#include "host/pauses.h"
#include "link/protocol.h"

namespace trimlex {

namespace {

constexpr size_t kMaxText = 255;
// Ten character times of silence at 9600 baud end a reply; a line still not quiet after this
// many such spells (more than a longest reply takes) is left as it is.
constexpr int kQuietLineMs = 10;
constexpr int kMaxQuietSpells = 50;
using line_char::kCr;
using line_char::kCtrlZ;
using line_char::kLf;

bool Contains(std::string_view text, std::string_view word) {
  return text.find(word) != std::string_view::npos;
}

}  // namespace

void Programmer::Pause(int ms) {
  pauses_.DelayMs(ms);
}

void Programmer::Send(std::string_view text) {
  bool ok = true;
  port_.SendText(text, ok);
}

std::string Programmer::Drain() {
  std::string text;
  if (!port_.DataWaiting()) return text;
  uint8_t b = 0;
  while (text.size() < kMaxText && port_.ReadByte(b))
    text.push_back(static_cast<char>(b));
  port_.Flush();
  return text;
}

// Drops what the line brings until it has been quiet for kQuietLineMs. True when a restart was
// announced in what was dropped.
bool Programmer::DropUntilQuiet() {
  bool reset = false;
  for (int spell = 0; spell < kMaxQuietSpells; ++spell) {
    const std::string left = Drain();
    if (left.empty()) break;
    reset = reset || Contains(left, "RESET");
    Pause(kQuietLineMs);
  }
  return reset;
}

std::optional<Link> Programmer::ReadStatusLines() {
  std::optional<Link> state;
  std::string line;
  uint8_t b = 0;
  while (port_.ReadByte(b) && b != kCtrlZ) {
    if (b == kLf) {
      if (const std::optional<Link> named = ClassifyStatusLine(line)) state = named;
      line.clear();
    } else if (line.size() < kMaxText) {
      line.push_back(static_cast<char>(b));
    }
  }
  return state;
}

// Asks for the status lamps and takes the state of the lines that come back within `waitMs`.
void Programmer::AskLedStatus(int waitMs, Link& state) {
  port_.Flush();
  Send("LEDSTATUS");
  Pause(waitMs);
  if (const std::optional<Link> named = ReadStatusLines()) state = *named;
}

Reply Programmer::CollectStatus(bool gang) {
  Reply reply;
  if (port_.DataWaiting()) {
    Pause(100);
    reply = ClassifyStatusReply(Drain());
  } else {
    AskLedStatus(1500, reply.State);
  }
  if (gang) AskLedStatus(1100, reply.State);
  return reply;
}

Announcement Programmer::Announce() {
  Send(" RELEASEFAIL ");
  Pause(150);
  Send("TERM READY");
  Pause(150);
  const Announcement announced = ClassifyAnnouncement(Drain());
  port_.Flush();
  return announced;
}

bool Programmer::ResetAnnounced() {
  return Contains(Drain(), "RESET");
}

bool Programmer::SendChipCommand(std::string_view command, bool& ok) {
  const bool reset = DropUntilQuiet();
  port_.SendText(command, ok);
  return reset;
}

void Programmer::WaitForReply(int maxPolls) {
  int counter = 0;
  while (!port_.DataWaiting()) {
    Pause(50);
    if (++counter > maxPolls) break;
  }
}

// One line of the FIRMWARE reply: ends at CR or Ctrl-Z, at 255 characters, or after 50 ms in
// which nothing arrives; LF is skipped.
std::string Programmer::ReadFirmwareLine() {
  std::string line;
  int emptyPolls = 0;
  uint8_t b = 0;
  while (line.size() < kMaxText) {
    if (port_.ReadByte(b)) {
      emptyPolls = 0;
      if (b == kCr || b == kCtrlZ) break;
      if (b != kLf) line.push_back(static_cast<char>(b));
    } else {
      Pause(5);
      if (++emptyPolls >= 10) break;
    }
  }
  return line;
}

std::string Programmer::QueryFirmware() {
  port_.Flush();
  Send(" FIRMWARE");
  Pause(50);
  if (!port_.DataWaiting()) return FirmwareRevisionOf("");
  std::string third;
  for (int line = 1; line <= 10; ++line) {
    std::string text = ReadFirmwareLine();
    if (line == 3) third = std::move(text);
  }
  // The last line's line feed follows its carriage return: the reply is over when the line
  // has been quiet a moment, and nothing of it is left behind for the next command.
  Pause(kQuietLineMs);
  DropUntilQuiet();
  return FirmwareRevisionOf(third);
}

std::optional<uint16_t> Programmer::QueryFailAddress() {
  Pause(100);
  port_.Flush();
  Send(" ADDRESS");
  Pause(50);
  return FailAddressOf(Drain());
}

void Programmer::HoldFail() {
  Send(" HOLDFAIL ");
}

void Programmer::ReleaseFail() {
  Send(" RELEASEFAIL ");
}

void Programmer::SayGoodbye(bool& ok) {
  port_.SendText("GOODBYE", ok);
  Pause(100);
}

}  // namespace trimlex
