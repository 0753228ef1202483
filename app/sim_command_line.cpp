/*
 * Turns the simulator's arguments into one SimCommandLine and holds the texts it prints about
 * them. ParseSimCommandLine gives each argument to Apply in order, and Apply stores the value in
 * the simulator's options, the noise options or the line itself. Noise descriptions go through
 * ParseNoiseSpec, which splits them at commas and applies them item by item. Later arguments
 * overwrite what earlier ones set, and parsing stops at the first one refused.
 */
#include "app/sim_command_line.h"

#include <charconv>

#include "host/escape.h"

namespace trimlex {

namespace {

// The numeric value of `text` in `base`, when all of it is a number in [low, high].
bool ParseNumber(std::string_view text, int base, int low, int high, int& value) {
  const char* end = text.data() + text.size();
  int parsed = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), end, parsed, base);
  // The whole text must be consumed: "12x" stops at the x and fails. A number too large for int
  // fails through ec. The caller's value is untouched on failure.
  if (text.empty() || ec != std::errc{} || ptr != end || parsed < low || parsed > high)
    return false;
  value = parsed;
  return true;
}

// Takes a fraction from 0 to 1, in plain or exponent form such as 1e-5; `rate` is written only on
// success.
bool ParseRate(std::string_view text, double& rate) {
  const char* end = text.data() + text.size();
  double parsed = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), end, parsed);
  // The range test is negated as a whole so that "nan", which from_chars accepts, is refused: each
  // comparison with it is false.
  if (text.empty() || ec != std::errc{} || ptr != end || !(parsed >= 0 && parsed <= 1))
    return false;
  rate = parsed;
  return true;
}

// Like ParseRate, but for a multiplier from 1 to 1000: work can be slowed, not sped up, and "inf"
// fails at the upper bound.
bool ParseFactor(std::string_view text, double& factor) {
  const char* end = text.data() + text.size();
  double parsed = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), end, parsed);
  if (text.empty() || ec != std::errc{} || ptr != end || !(parsed >= 1 && parsed <= 1000))
    return false;
  factor = parsed;
  return true;
}

// "A:B" into its two halves.
bool SplitPair(std::string_view text, std::string_view& first, std::string_view& second) {
  // The first colon splits: "1e-4:300" gives "1e-4" and "300". A further colon stays in the second
  // half, where the number parser refuses it.
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  first = text.substr(0, colon);
  second = text.substr(colon + 1);
  return true;
}

// Applies one KEY=VALUE item to one direction and leaves the fields of other keys alone, so items
// and repeated options add up.
bool ApplyNoiseItem(std::string_view item, NoiseDirection& d) {
  const size_t eq = item.find('=');
  if (eq == std::string_view::npos) return false;
  const std::string_view key = item.substr(0, eq);
  const std::string_view value = item.substr(eq + 1);
  if (key == "flip") return ParseRate(value, d.FlipRate);
  if (key == "loss") return ParseRate(value, d.LossRate);
  if (key == "double") return ParseRate(value, d.DoubleRate);
  std::string_view first, second;
  if (!SplitPair(value, first, second)) return false;
  // The rate is stored before the milliseconds are parsed, so a bad second half leaves the rate
  // changed although the item fails.
  if (key == "stall")
    return ParseRate(first, d.StallRate) && ParseNumber(second, 10, 1, 600000, d.StallMs);
  if (key == "burst") {
    // ParseNumber writes an int, so the position passes through one; the limit of 2000000000 still
    // fits in 32 bits.
    int at = 0;
    if (!ParseNumber(first, 10, 0, 2000000000, at)) return false;
    d.BurstAt = at;
    return ParseNumber(second, 10, 1, 1000000, d.BurstBytes);
  }
  return false;
}

// Applies one argument; false when it is not an option of the simulator.
bool Apply(std::string_view arg, SimCommandLine& line) {
  const size_t eq = arg.find('=');
  // Without '=' eq is npos and substr takes the whole argument. hasValue keeps "--chip" apart from
  // "--chip=", which both have an empty value.
  const std::string_view name = arg.substr(0, eq);
  const bool hasValue = eq != std::string_view::npos;
  const std::string_view value = hasValue ? arg.substr(eq + 1) : std::string_view{};
  SimOptions& sim = line.Sim;
  if (!hasValue) {
    // Each return assigns the flag and yields true, which also tells the caller that the argument
    // was understood.
    if (name == "--help") return line.Help = true;
    if (name == "--gang") return sim.GangMode = true;
    if (name == "--empty-socket") return sim.EmptySocket = true;
    if (name == "--faulty-chip") return sim.FaultyChip = true;
    if (name == "--foreign-part") return sim.ForeignPart = true;
    if (name == "--secured") return sim.SecuredChip = true;
    if (name == "--silent") return sim.Silent = true;
    if (name == "--reset") return sim.ResetAtPowerUp = true;
    // An option that needs a value but has no '=' ends here. A switch given one, such as
    // --silent=1, matches nothing below and is refused at the end.
    return false;
  }
  if (name == "--link") {
    line.LinkPath = value;
    return !value.empty();
  }
  if (name == "--chip") {
    sim.ChipFile = value;
    return !value.empty();
  }
  if (name == "--revision") {
    sim.FirmwareRevision = value;
    return true;
  }
  if (name == "--gang") {
    // Both forms turn gang mode on; only this one sets the socket count, from 1 to 16, while a
    // bare --gang leaves it as it was.
    sim.GangMode = true;
    return ParseNumber(value, 10, 1, 16, sim.GangSockets);
  }
  NoiseOptions& noise = line.Noise;
  if (name == "--noise") {
    // The items go on top of what ToPeer already holds, then the whole direction is copied,
    // replacing any earlier --noise-out. So the general option belongs first: --noise=flip=1e-5
    // --noise-out=flip=0 leaves flips only on the way to the programmer.
    if (!ParseNoiseSpec(value, noise.ToPeer)) return false;
    noise.FromPeer = noise.ToPeer;
    return true;
  }
  if (name == "--noise-in") return ParseNoiseSpec(value, noise.ToPeer);
  if (name == "--noise-out") return ParseNoiseSpec(value, noise.FromPeer);
  if (name == "--seed") {
    const char* end = value.data() + value.size();
    // Parsed straight into the seed, so the field's own type sets the range. "12x" stores 12 and
    // is then refused.
    const auto [ptr, ec] = std::from_chars(value.data(), end, noise.Seed);
    return !value.empty() && ec == std::errc{} && ptr == end;
  }
  if (name == "--slow") return ParseFactor(value, sim.WorkFactor);
  if (name == "--deaf") return ParseDeafSpec(value, sim.Deaf);
  if (name == "--fail-at") {
    int address = 0;
    // Hexadecimal digits without a prefix: "1F" is 31, but "0x1F" stops after the 0 and is
    // refused. The highest address is the last byte of the largest ROM.
    if (!ParseNumber(value, 16, 0, SimChip::kMaxRom - 1, address)) return false;
    sim.FailAtAddress = address;
    return true;
  }
  return false;
}

}  // namespace

bool ParseNoiseSpec(std::string_view spec, NoiseDirection& direction) {
  for (;;) {
    // With "flip=1e-5,stall=1e-4:300" the first round applies the flip item and cuts it off; the
    // second finds no comma, applies the rest and ends. An empty item, as after a trailing comma,
    // has no '=' and fails.
    const size_t comma = spec.find(',');
    if (!ApplyNoiseItem(spec.substr(0, comma), direction)) return false;
    if (comma == std::string_view::npos) return true;
    spec = spec.substr(comma + 1);
  }
}

// A const at namespace scope would be private to this source file; the extern declaration in the
// included header gives it external linkage.
const std::string_view kSimUsage =
    "Usage: trimlex8-sim [options]\n"
    "       trimlex8-sim socket FILE empty|blank|IMAGE.HEX\n"
    "Serves a simulated TRIMLEX8 programmer on a pseudo-terminal and prints its device path.\n"
    "Runs until interrupted (SIGINT or SIGTERM); SIGUSR1 makes it announce a reset.\n"
    "\n"
    "  --link=PATH      also make PATH a symbolic link to the device\n"
    "  --chip=FILE      the chip in the socket lasts in FILE (made blank when missing): what\n"
    "                   one run programs, the next run finds; read again when it changes\n"
    "  --revision=TEXT  firmware revision it reports (default \"Rev 6.3\")\n"
    "  --gang[=N]       a gang programmer with N sockets (default 4)\n"
    "  --empty-socket   no chip in the socket\n"
    "  --faulty-chip    the chip in the socket does not respond properly\n"
    "  --foreign-part   the chip is not a Norvane part (until IDENTIFY OFF)\n"
    "  --secured        the chip starts secured\n"
    "  --fail-at=HEX    the ROM location at this address does not program or verify\n"
    "  --silent         answers nothing at all\n"
    "  --reset          announces RESET when it starts\n"
    "  --slow=FACTOR    the chip work (blank check, erase, burning) takes FACTOR times as long\n"
    "  --deaf=WORDS     does not hear these chip commands, as if noise garbled them (no reply,\n"
    "                   LEDSTATUS keeps the earlier result): PROGRAM, VERIFY, READ DEV, BLANK,\n"
    "                   ERASE, SECURITY, LOCK, ENCRYPT, comma-separated; WORD:N only the first\n"
    "                   N times, e.g. --deaf=PROGRAM:1,VERIFY\n"
    "  --noise=SPEC     line noise in both directions (SPEC below)\n"
    "  --noise-in=SPEC  line noise on the bytes from the program to the programmer\n"
    "  --noise-out=SPEC line noise on the bytes from the programmer to the program\n"
    "  --seed=N         seed of the noise (default 1): the same seed replays the same faults\n"
    "  --help           print this text and exit\n"
    "\n"
    "SPEC is a comma-separated list of flip=RATE (per bit), loss=RATE and double=RATE (per\n"
    "byte), stall=RATE:MS (the line holds a byte MS milliseconds) and burst=COUNT:BYTES (BYTES\n"
    "random bytes replace those from byte COUNT on), e.g. --noise=flip=1e-5,stall=1e-4:300\n"
    "\n"
    "socket FILE WHAT changes the chip file FILE (of --chip here or --sim-chip of trimlex9)\n"
    "while a run waits, for example at the prompt of auto --repeat: empty takes the chip out,\n"
    "blank puts in a blank chip, IMAGE.HEX (or .S19, .BIN) a chip programmed with that image.\n"
    "The simulator takes the new chip at its next greeting or operation.\n";

std::string SimOptionMessage(std::string_view arg) {
  return "trimlex8-sim: unknown or malformed option: " + EscapeControls(arg) + "\n";
}

std::string SimLinkMessage(std::string_view path) {
  return "trimlex8-sim: cannot link " + EscapeControls(path) +
         " (an existing file that is not a link?)\n";
}

SimCommandLine ParseSimCommandLine(const std::vector<std::string_view>& args) {
  SimCommandLine line;
  for (std::string_view arg : args) {
    // Arguments before the refused one have already taken effect, so a caller must look at Error
    // before using the other fields.
    if (!Apply(arg, line)) {
      line.Error = arg;
      break;
    }
  }
  return line;
}

}  // namespace trimlex
