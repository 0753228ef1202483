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
  if (text.empty() || ec != std::errc{} || ptr != end || parsed < low || parsed > high)
    return false;
  value = parsed;
  return true;
}

// Applies one argument; false when it is not an option of the simulator.
bool Apply(std::string_view arg, SimCommandLine& line) {
  const size_t eq = arg.find('=');
  const std::string_view name = arg.substr(0, eq);
  const bool hasValue = eq != std::string_view::npos;
  const std::string_view value = hasValue ? arg.substr(eq + 1) : std::string_view{};
  SimOptions& sim = line.Sim;
  if (!hasValue) {
    if (name == "--help") return line.Help = true;
    if (name == "--gang") return sim.GangMode = true;
    if (name == "--empty-socket") return sim.EmptySocket = true;
    if (name == "--faulty-chip") return sim.FaultyChip = true;
    if (name == "--foreign-part") return sim.ForeignPart = true;
    if (name == "--secured") return sim.SecuredChip = true;
    if (name == "--silent") return sim.Silent = true;
    if (name == "--reset") return sim.ResetAtPowerUp = true;
    return false;
  }
  if (name == "--link") {
    line.LinkPath = value;
    return !value.empty();
  }
  if (name == "--revision") {
    sim.FirmwareRevision = value;
    return true;
  }
  if (name == "--gang") {
    sim.GangMode = true;
    return ParseNumber(value, 10, 1, 16, sim.GangSockets);
  }
  if (name == "--fail-at") {
    int address = 0;
    if (!ParseNumber(value, 16, 0, SimChip::kMaxRom - 1, address)) return false;
    sim.FailAtAddress = address;
    return true;
  }
  return false;
}

}  // namespace

const std::string_view kSimUsage =
    "Usage: trimlex8-sim [options]\n"
    "Serves a simulated TRIMLEX8 programmer on a pseudo-terminal and prints its device path.\n"
    "Runs until interrupted (SIGINT or SIGTERM); SIGUSR1 makes it announce a reset.\n"
    "\n"
    "  --link=PATH      also make PATH a symbolic link to the device\n"
    "  --revision=TEXT  firmware revision it reports (default \"Rev 6.3\")\n"
    "  --gang[=N]       a gang programmer with N sockets (default 4)\n"
    "  --empty-socket   no chip in the socket\n"
    "  --faulty-chip    the chip in the socket does not respond properly\n"
    "  --foreign-part   the chip is not a Norvane part (until IDENTIFY OFF)\n"
    "  --secured        the chip starts secured\n"
    "  --fail-at=HEX    the ROM location at this address does not program or verify\n"
    "  --silent         answers nothing at all\n"
    "  --reset          announces RESET when it starts\n"
    "  --help           print this text and exit\n";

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
    if (!Apply(arg, line)) {
      line.Error = arg;
      break;
    }
  }
  return line;
}

}  // namespace trimlex
