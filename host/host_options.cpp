/*
 * Splits the command line into the host's settings, the full-screen program's arguments and, when
 * a command word comes first, a batch command; it also builds the texts printed about the options.
 * One pass from left to right tries each "--" argument against the known names, and two helpers
 * take the values, from behind the "=" or, for the log's settings, also from the next argument.
 * Values are stored as text without being checked, and an option that matches nothing is kept for
 * the caller to report.
 */
#include "host/host_options.h"

#include <iterator>
#include <string_view>

#include "host/escape.h"

namespace trimlex {

namespace {

// When `arg` is `name` followed by "=", the text after it.
bool ValueOf(std::string_view arg, std::string_view name, std::string& value) {
  // The size test comes first so that there is a character after the name to read. It must be "=",
  // which keeps a longer option from passing for a shorter one: "--log-drain=5" has "-" where
  // "--log" needs "=".
  if (arg.size() <= name.size() || arg.substr(0, name.size()) != name || arg[name.size()] != '=')
    return false;
  // An empty value counts: "--com1=" returns true and replaces the default with an empty text. A
  // false return leaves `value` untouched, so callers can pass their fields directly.
  value = std::string(arg.substr(name.size() + 1));
  return true;
}

// --NAME=VALUE or --NAME VALUE (the next argument) of a log option; `at` moves past the value.
bool LogValue(std::vector<std::string>::const_iterator& at,
              std::vector<std::string>::const_iterator end, std::string_view name,
              std::optional<std::string>& value) {
  // ValueOf fills a plain string, so the text lands here first and the optional stays unset until
  // the option has matched.
  std::string text;
  if (ValueOf(*at, name, text)) {
    value = text;
    return true;
  }
  // A bare name that ends the command line has no value to take: it is no match, and the caller
  // records it as unknown.
  if (*at != name || std::next(at) == end) return false;
  // Moving the caller's iterator onto the value keeps its loop from reading the value as an
  // argument: in "--lot info" the word is the lot, not a batch command. The next argument is taken
  // whatever it begins with.
  value = *++at;
  return true;
}

}  // namespace

// `args` must start after the program name, which would otherwise be read as the first argument. A
// value given twice keeps the later one.
HostOptions ParseHostOptions(const std::vector<std::string>& args,
                             bool (*isCommandWord)(std::string_view)) {
  HostOptions o;
  for (auto at = args.begin(); at != args.end(); ++at) {
    const std::string& arg = *at;
    // Searching back from position 0 can only match at the start, so this is a prefix test. An
    // argument with a single dash, such as "-p", takes this branch.
    if (arg.rfind("--", 0) != 0) {
      // A command word counts only while Others is empty: in "FILE.HEX info" the second word stays
      // an ordinary argument. A null `isCommandWord` turns batch mode off.
      if (o.Others.empty() && isCommandWord != nullptr && isCommandWord(arg)) {
        // The rest is copied unread and the loop ends. With "info" as a command word, "--no-log
        // info --help" sets Log.Off, leaves Help false and puts "info" and "--help" in Batch.
        o.Batch.assign(at, args.end());
        break;
      }
      o.Others.push_back(arg);
    } else if (ValueOf(arg, "--com1", o.Serial.Com1) || ValueOf(arg, "--com2", o.Serial.Com2)) {
      // the device path is taken
    } else if (ValueOf(arg, "--sim-chip", o.Serial.SimChip) ||
               ValueOf(arg, "--sim-deaf", o.Serial.SimDeaf)) {
      // Either option turns the simulation on by itself, and no option turns it off, so their
      // order does not matter.
      o.Serial.Simulate = true;
    } else if (std::string path; ValueOf(arg, "--trace", path)) {
      // A bare "--trace" has no "=", so it does not get here and ends up as unknown.
      o.Serial.Trace = path;
    } else if (LogValue(at, args.end(), "--log", o.Log.Path) ||
               LogValue(at, args.end(), "--bench", o.Log.Bench) ||
               LogValue(at, args.end(), "--operator", o.Log.Operator) ||
               LogValue(at, args.end(), "--lot", o.Log.Lot) ||
               LogValue(at, args.end(), "--log-drain", o.Log.Drain)) {
      // the log's setting is taken
    } else if (arg == "--no-log") {
      // A path given with --log is kept beside this flag, in whichever order the two come.
      o.Log.Off = true;
    } else if (arg == "--simulate") {
      o.Serial.Simulate = true;
    } else if (arg == "--help") {
      o.Help = true;
    } else if (arg == "--version") {
      o.Version = true;
    } else if (o.Unknown.empty()) {
      // Only the first is kept, whole with any "=VALUE", and the loop goes on, so known options
      // after it are still read. A lone "--" ends here too.
      o.Unknown = arg;
    }
  }
  return o;
}

// The newline is added after the escaping, so it ends the message as a real line break, while one
// inside `option` is escaped.
std::string UnknownOptionMessage(std::string_view option) {
  return "trimlex9: unknown option " + EscapeControls(option) + " (try --help)\n";
}

std::string HostUsage() {
  // The compiler joins these adjacent literals with nothing between them, so each line carries its
  // own "\n". The text is not derived from the parser: an option added to ParseHostOptions, or a
  // default changed in HostSerialOptions, such as /dev/ttyS0 for COM1, has to be changed here by
  // hand as well.
  return "Usage: trimlex9 [host options] [FILE.HEX] [/COM1|/COM2] [40PIN|44PIN] [DEVICE]\n"
         "                [/C]\n"
         "Control program of the TRIMLEX8 microcontroller programmer.\n"
         "\n"
         "Host options (taken out before the other arguments are read):\n"
         "  --com1=PORT   serial device behind COM1 (default /dev/ttyS0), or a port on a\n"
         "                terminal server: rfc2217://HOST:PORT, tcp://HOST:PORT, or\n"
         "                rfc2217+tls://HOST:PORT[?ca=FILE], tcp+tls://HOST:PORT[?ca=FILE]\n"
         "  --com2=PORT   the same behind COM2 (default /dev/ttyS1)\n"
         "  --simulate    the built-in simulated programmer answers on COM1\n"
         "  --sim-chip=FILE\n"
         "                the simulated chip lasts in FILE between runs (implies\n"
         "                --simulate); trimlex8-sim socket FILE empty|blank|IMAGE.HEX\n"
         "                swaps it\n"
         "  --sim-deaf=WORDS\n"
         "                the simulated programmer does not hear these chip commands\n"
         "                (implies --simulate): PROGRAM, VERIFY, READ DEV, BLANK, ERASE,\n"
         "                SECURITY, LOCK, ENCRYPT, comma-separated; WORD:N only the first N\n"
         "                times\n"
         "  --trace=FILE  write every byte on the serial line, each way, to FILE\n"
         "  --log=PATH    the production log's database (default\n"
         "                $XDG_DATA_HOME/trimlex9/production.db); --log=postgresql://...\n"
         "                sends it on to the floor's server (a libpq connection URI)\n"
         "  --log-drain=SECONDS\n"
         "                at the end, wait this long at most for the server (default 5)\n"
         "  --no-log      record nothing in the production log\n"
         "  --bench=NAME, --operator=NAME, --lot=NAME\n"
         "                what the log records of each chip (default: the host name, the\n"
         "                login name, no lot; also as --bench NAME and so on)\n"
         "  --help        show this text and exit\n"
         "  --version     show the version and exit\n"
         "\n"
         "Arguments (they preset the start-up choices):\n"
         "  FILE.HEX      ROM image to load at start-up\n"
         "  /COM1, /COM2  port of the programmer\n"
         "  40PIN, 44PIN  package of the chip\n"
         "  DEVICE        device name, such as QM310 or QM9X490 (trimlex9(1) lists all)\n"
         "  /C            ask the start-up questions even when the settings preset them\n"
         "\n"
         "Keys in the main menu:\n"
         "  F1 blank check (erase)  F2 program       F3 verify      F4 security\n"
         "  F5 automatic sequence   F6 read a file   F7 read ROM    F8 buffer\n"
         "  F9 setup                F10, Esc, Q, X, Alt+X quit\n"
         "  ? help for the screen   Alt+F1 .. Alt+F10 help for one command\n"
         "Shift+F1 .. Shift+F10 stand for Alt+F1 .. Alt+F10, which many terminals keep for\n"
         "themselves.\n"
         "\n"
         "Files:\n"
         "  TRIMLEX9.CFG  the settings, in the current directory\n"
         "  $XDG_DATA_HOME/trimlex9/production.db (~/.local/share/...)\n"
         "                the production log: one record per chip operation; beside it\n"
         "                production.db.spool keeps records the log could not take\n"
         "  $XDG_CONFIG_HOME/trimlex9/log.conf (~/.config/...)\n"
         "                the log's defaults: path (a file or postgresql://...), bench,\n"
         "                operator, lot, drain, enabled = no\n"
         "  *.HEX, *.ENC  Intel HEX files: the ROM image and the encryption table\n"
         "\n"
         "Exit status: 0 when the user quits, 1 without a terminal, 2 for an unknown host\n"
         "option, a trace file that cannot be written or a bench that runs released jobs\n"
         "only, 128 + the signal number after SIGINT, SIGTERM or SIGHUP.\n"
         "\n"
         "Batch mode: trimlex9 [host options] COMMAND [options]\n"
         "A command word first after the host options runs one command without the full\n"
         "screen; every argument after the word is the command's own (COMMAND --help).\n"
         "  devices [--json]          the devices the programmer serves\n"
         "  checksum FILE...          each file's buffer checksum, fill and SHA-256\n"
         "  info                      the programmer, its firmware, the chip in the socket\n"
         "  blank, erase              blank check, or erase the erasable parts\n"
         "  program FILE, verify FILE program (then verify), verify\n"
         "  read FILE                 the chip's ROM into a plain file (--header: the\n"
         "                            buffer screen's header lines)\n"
         "  secure                    the security bit or key\n"
         "  encrypt FILE.ENC          program and lock the encryption array\n"
         "  auto FILE                 the automatic sequence (--secure, --lock; --repeat:\n"
         "                            chip after chip, Enter between chips; --hands-free:\n"
         "                            each chip starts once it is put in)\n"
         "  job new LOT.toml FILE     a production job from the options (--count N);\n"
         "                            job check LOT.toml checks one, job sign LOT.toml\n"
         "                            --key NAME.key releases it\n"
         "  auto --job LOT.toml       the lot as its job fixes it (program --job too)\n"
         "  key new NAME, key show F  a signing key pair for released jobs; a fingerprint\n"
         "  -p PORT -p PORT ...       a station: program, verify, blank, erase and auto on\n"
         "                            every port at once, one live view (--slots FILE names\n"
         "                            the slots, --events=FILE writes their events)\n"
         "  --table FILE.ENC          encryption in use for program, verify, read, auto\n"
         "  --serial=ADDR:LEN:FORMAT:FIRST[:STEP[:LAST]]\n"
         "                            program, auto: a serial number of its own in each chip\n"
         "  log COMMAND               reports of the production log: list, summary,\n"
         "                            export --csv|--json, report --html FILE (--lot LOT:\n"
         "                            the lot's traveller; --pdf FILE), serials (the\n"
         "                            serial numbers' counters), sync (send what waits\n"
         "                            for the floor's server now), serve (the live floor\n"
         "                            page on http://127.0.0.1:8080/); the log is\n"
         "                            $XDG_DATA_HOME/trimlex9/production.db unless\n"
         "                            --log=PATH names another\n"
         "Host options go before the command word. -d, -p, -j, -q stand for --device,\n"
         "--port (/COM1, /COM2, a device path or a terminal server's port), --json,\n"
         "--quiet. Each chip command ends with one verdict line on standard error (a\n"
         "pass's not with --quiet).\n"
         "Example: trimlex9 program -d QM310 -p /dev/ttyUSB0 FILE.HEX\n"
         "Exit status of a command: 0 pass, 1 the chip failed, 2 usage, 3 file, 4 link,\n"
         "5 the socket, 6 the chip passed but its record is not in the production log,\n"
         "128 + the signal number when interrupted.\n"
         "The terminal must be at least 80 x 25 and use a UTF-8 locale.\n";
}

std::string HostVersion() {
  // TRIMLEX_VERSION must be a macro for a string literal, as it is joined to its neighbours at
  // compile time. The space before it is needed: directly after the closing quote the name would
  // be read as a literal suffix and not expanded.
  return "trimlex9 " TRIMLEX_VERSION "\n";
}

}  // namespace trimlex
