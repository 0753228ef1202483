// What the protocol cannot see, record by record and reply by reply: random bit flips at a rate
// per bit on a record or a status reply, and how often the result is read as something other
// than what was sent without any check noticing. No line and no clock: the codec and the reply
// classifiers are fed the spoiled text directly, a million times per rate.
//
//   blind_spots [--trials=N]

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "buffers/hex_records.h"
#include "host/hex_text.h"
#include "link/replies.h"
#include "sim/line_noise.h"

namespace {

using namespace trimlex;

// Keeps what crosses the line.
class Catch : public LinePeer {
 public:
  void Receive(uint8_t b, int64_t) override { Got += static_cast<char>(b); }
  bool Transmit(int64_t, uint8_t&) override { return false; }
  int64_t NextTransmitUs() const override { return kForever; }
  std::string Got;
};

std::string Spoil(LineNoise& noise, Catch& far, std::string_view text) {
  far.Got.clear();
  for (char c : text)
    noise.Receive(static_cast<uint8_t>(c), 0);
  return far.Got;
}

// A READ DEV record of 64 random bytes at a random address, as the programmer sends it.
std::string ReadRecord(NoiseRandom& r, std::vector<uint8_t>& data) {
  const auto address = static_cast<uint16_t>((r.Next() % 0x300) * 0x40);
  unsigned sum = 0x40 + (address >> 8) + (address & 0xFF);
  std::string line = ":40" + HexText(address, 4) + "00";
  data.resize(64);
  for (uint8_t& b : data) {
    b = static_cast<uint8_t>(r.Next());
    sum += b;
    line += HexText(b, 2);
  }
  return line + HexText(static_cast<uint16_t>((0x100 - (sum & 0xFF)) & 0xFF), 2);
}

// Whether the read takes the record as sound: it parses without error and holds as many
// characters as its length field says.
bool Accepted(const std::string& line, std::vector<uint8_t>& rom, int32_t& start) {
  const RomTarget target{rom, 0xC000, std::nullopt};
  const RecordResult r = ParseDataRecord(line, 0, target);
  start = r.Start;
  const std::string kept = FilterRecordLine(line);
  const std::optional<uint16_t> count =
      kept.size() >= 3 ? HexValue(kept.substr(1, 2)) : std::nullopt;
  return r.Errors == RecordError::None && count &&
         kept.size() == 11 + 2 * static_cast<size_t>(*count);
}

// Bit flips at `rate` per bit on the way to the far end, the other way clean.
NoiseOptions FlipsToThePeer(double rate) {
  NoiseOptions o;
  o.ToPeer.FlipRate = rate;
  return o;
}

// The state the LEDSTATUS lines give: the last line that names one.
std::optional<Link> StatusOf(std::string_view reply) {
  std::optional<Link> state;
  std::string line;
  for (char c : reply) {
    if (c == '\n') {
      if (const std::optional<Link> named = ClassifyStatusLine(line)) state = named;
      line.clear();
    } else {
      line += c;
    }
  }
  return state;
}

void Records(double rate, long trials) {
  Catch far;
  LineNoise noise(far, FlipsToThePeer(rate));
  NoiseRandom r(7);
  std::vector<uint8_t> data, rom(0xC001, 0xFF);
  long spoiled = 0, blind = 0;
  for (long i = 0; i < trials; ++i) {
    const std::string line = ReadRecord(r, data);
    const std::string got = Spoil(noise, far, line);
    if (got == line) continue;
    ++spoiled;
    int32_t start = 0;
    if (!Accepted(got, rom, start)) continue;
    const std::optional<uint16_t> sent = HexValue(std::string_view(line).substr(3, 4));
    bool same = sent && start == *sent;
    for (size_t k = 0; same && k < data.size(); ++k)
      same = rom[static_cast<size_t>(start) + k] == data[k];
    if (!same) ++blind;
  }
  std::printf("  %-8g %9ld %10ld %8ld   %.2e\n", rate, trials, spoiled, blind,
              spoiled > 0 ? static_cast<double>(blind) / static_cast<double>(spoiled) : 0.0);
}

void Replies(double rate, long trials) {
  struct Case {
    const char* Text;
    bool Spoken;  // a reply the programmer sends on its own, read in upper case
    Link Meant;
  };
  const Case cases[] = {
      {"Trimline Programmer\r\nFAILED\r\n", false, Link::Fail},
      {"Trimline Programmer\r\nCOMMUNICATION ERROR\r\n", false, Link::CommsError},
      {"Trimline Programmer\r\nCompleted\r\n", false, Link::Complete},
      {"VERIFY FAIL\r\n", true, Link::Fail},
      {"BLANK CHECK FAIL\r\n", true, Link::Fail},
      {"BLANK CHECK COMPLETE\r\n", true, Link::Complete},
  };
  Catch far;
  LineNoise noise(far, FlipsToThePeer(rate));
  for (const Case& c : cases) {
    long asComplete = 0, asReady = 0, asOther = 0, asNothing = 0;
    for (long i = 0; i < trials; ++i) {
      const std::string got = Spoil(noise, far, c.Text);
      const std::optional<Link> state =
          c.Spoken ? std::optional<Link>(ClassifyStatusReply(got).State) : StatusOf(got);
      if (state == c.Meant) continue;
      if (!state || state == Link::NoResponse)
        ++asNothing;
      else if (state == Link::Complete)
        ++asComplete;
      else if (state == Link::Ready)
        ++asReady;
      else
        ++asOther;
    }
    std::string text = c.Text;
    text.erase(text.find_last_not_of("\r\n") + 1);
    for (char& ch : text)
      if (ch == '\r' || ch == '\n') ch = '|';
    std::printf("  %-8g %-42s %9ld %9ld %9ld %9ld\n", rate, text.c_str(), asComplete, asReady,
                asOther, asNothing);
  }
}

}  // namespace

int main(int argc, char** argv) {
  long trials = 1000000;
  if (argc == 2 && std::string_view(argv[1]).substr(0, 9) == "--trials=") {
    trials = std::atol(argv[1] + 9);
  } else if (argc != 1) {
    std::fprintf(stderr, "usage: blind_spots [--trials=N]\n");
    return 2;
  }
  std::printf("READ DEV records (64 bytes) with bits flipped, taken as sound but read wrong:\n");
  std::printf("  rate/bit    records    spoiled    blind   blind/spoiled\n");
  for (double rate : {1e-4, 1e-3, 1e-2})
    Records(rate, trials);
  std::printf("\nStatus replies with bits flipped, read as something else (per %ld):\n", trials);
  std::printf("  rate/bit %-42s  Complete     Ready     other   nothing\n", "reply");
  for (double rate : {1e-4, 1e-3, 1e-2})
    Replies(rate, trials);
  return 0;
}
