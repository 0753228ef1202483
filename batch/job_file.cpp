/*
 * Turns the TOML text of a production job into a Job with a list of its problems, and a Job back
 * into such text. The check runs in passes: keys and types, then single values, then the rules of
 * the device, then the image and table files. Each later pass leans on the ones before it, so
 * their order matters. The passes share one Checker, which holds the parsed tree and notes each
 * problem with its line, so that one check can report many faults at once. The bytes hashed during
 * the check are kept in the result for the run.
 */
#include "batch/job_file.h"

#include <toml++/toml.h>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string_view>

#include "batch/serial_scheme.h"
#include "batch/table_file.h"
#include "buffers/buffer_state.h"
#include "devices/device_table.h"
#include "host/escape.h"
#include "host/file_system.h"
#include "log/record_fields.h"

namespace trimlex::batch {

namespace {

// The value types a key may have; TOML's others, such as arrays, dates and numbers with a point,
// fit no key.
enum class Kind { String, Integer, Boolean };

// The keys of a job file: the table they belong to (empty: the top level), their type, and
// whether a job must give them.
struct KeySpec {
  std::string_view Table;
  std::string_view Key;
  Kind Type;
  // Counts only inside a table that is there: a job without [serial] is not asked for
  // serial.scheme, but an empty [serial] is.
  bool Required;
};

// An entry here only makes a key known and fixes its type. A new key also needs a reader below
// that takes its value, and a line in JobText, or a job made by `job new` would lose it.
constexpr KeySpec kKeys[] = {
    {"", "name", Kind::String, true},
    {"", "lot", Kind::String, true},
    {"", "count", Kind::Integer, true},
    {"", "log", Kind::String, false},
    {"chip", "device", Kind::String, true},
    {"chip", "package", Kind::String, true},
    {"chip", "port", Kind::String, true},
    {"image", "file", Kind::String, true},
    {"image", "sha256", Kind::String, true},
    {"image", "format", Kind::String, false},
    {"image", "offset", Kind::Integer, false},
    {"image", "table", Kind::String, false},
    {"image", "table_sha256", Kind::String, false},
    {"sequence", "clear", Kind::String, true},
    {"sequence", "verify", Kind::String, true},
    {"sequence", "verify_by", Kind::String, false},
    {"sequence", "security", Kind::Boolean, true},
    {"sequence", "lock", Kind::Boolean, true},
    {"sequence", "identify_off", Kind::Boolean, false},
    {"serial", "scheme", Kind::String, true},
};

// The tables; all but [serial] (a lot without serial numbers) must be there.
constexpr std::string_view kTables[] = {"chip", "image", "sequence", "serial"};

// ("chip", "port") becomes "chip.port"; a top-level key such as "lot" stays as it is.
std::string Dotted(std::string_view table, std::string_view key) {
  return table.empty() ? std::string(key) : std::string(table) + "." + std::string(key);
}

// The pointer leads into the constant table, so it stays valid for the whole run; null means an
// unknown key.
const KeySpec* SpecOf(std::string_view table, std::string_view key) {
  for (const KeySpec& s : kKeys)
    if (s.Table == table && s.Key == key) return &s;
  return nullptr;
}

bool IsTableName(std::string_view key) {
  return std::find(std::begin(kTables), std::end(kTables), key) != std::end(kTables);
}

// No conversion is made: count = 5.0 is a number with a point and is refused where an integer is
// expected.
bool HasType(const toml::node& n, Kind k) {
  switch (k) {
    case Kind::String:
      return n.is_string();
    case Kind::Integer:
      return n.is_integer();
    case Kind::Boolean:
      return n.is_boolean();
  }
  return false;
}

const char* KindName(Kind k) {
  switch (k) {
    case Kind::String:
      return "a string";
    case Kind::Integer:
      return "an integer";
    case Kind::Boolean:
      return "true or false";
  }
  return "";
}

const char* NodeName(const toml::node& n) {
  switch (n.type()) {
    case toml::node_type::string:
      return "a string";
    case toml::node_type::integer:
      return "an integer";
    case toml::node_type::floating_point:
      return "a number with a point";
    case toml::node_type::boolean:
      return "true or false";
    case toml::node_type::table:
      return "a table";
    case toml::node_type::array:
      return "an array";
    default:
      return "a date or time";
  }
}

// toml++ counts lines from 1, which leaves 0 free for a problem without a place in the file;
// ProblemLine then prints no number.
int LineOf(const toml::node& n) {
  return static_cast<int>(n.source().begin.line);
}

std::string UpperCase(std::string text) {
  for (char& c : text)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Capital digits are refused because the hashes are later compared as text, where "AB" and "ab"
// would differ although they mean the same.
bool IsSha256(std::string_view text) {
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// What is wrong with a serial scheme for a ROM of `romSize` bytes, in its form and place only
// (the file's bytes and the counter are the run's to judge); empty when nothing is.
std::string SchemeFault(std::string_view scheme, int romSize) {
  const SchemeParse parsed = ParseSerialScheme(scheme);
  if (!parsed.Scheme) return parsed.Error;
  const SerialScheme& s = *parsed.Scheme;
  // Added in 64 bits, so that a high address cannot wrap to a small sum. In a ROM of 4096 bytes a
  // number of 4 bytes may start at 4092 (the sum is 4096) but not at 4093.
  if (uint64_t{s.Address} + static_cast<uint64_t>(s.Length) > static_cast<uint64_t>(romSize))
    return "it lies outside the ROM";
  return "";
}

// A connection URI that carries a password: credentials come from the database client's own
// means (password file, service file, environment), never from a job file anyone may read.
bool CarriesPassword(std::string_view target) {
  for (std::string_view scheme : {"postgresql://", "postgres://"}) {
    if (target.substr(0, scheme.size()) != scheme) continue;
    const std::string_view rest = target.substr(scheme.size());
    const size_t at = rest.find('@');
    // A colon counts only before the '@', where user and password stand. "user:pw@host/db" is
    // caught, while the colon in "host:5432/db" is just a port. A password= parameter is caught
    // wherever it stands.
    return (at != std::string_view::npos &&
            rest.substr(0, at).find(':') != std::string_view::npos) ||
           rest.find("password=") != std::string_view::npos;
  }
  // A target without one of these prefixes, such as a plain file path, is not examined.
  return false;
}

// Reads the values of a parsed job into a Job, keeping a problem for each key that is unknown,
// missing, of a wrong type or of a wrong value.
class Checker {
 public:
  // Both are held by reference, so the parsed tree and the problem list must outlive the Checker.
  Checker(const toml::table& root, std::vector<JobProblem>& problems)
      : root_(root), problems_(problems) {}

  // The keys and their types: unknown keys, wrong types, missing keys and tables.
  void Shape() {
    for (auto&& [key, node] : root_) {
      if (IsTableName(key.str())) {
        // A table's name used for a plain value, such as chip = 3, gets this one fault. TableOf
        // then returns null for it, so its required keys are not reported on top.
        if (const toml::table* t = node.as_table())
          ShapeOf(key.str(), *t);
        else
          Fault(LineOf(node), key.str(), std::string("a table expected, not ") + NodeName(node));
      } else {
        KeyShape("", key.str(), node);
      }
    }
    for (std::string_view t : kTables)
      if (t != "serial" && !root_.contains(t))
        Fault(0, t, "missing: the job needs a [" + std::string(t) + "] table");
    for (const KeySpec& s : kKeys) {
      const toml::table* t = TableOf(s.Table);
      if (s.Required && t != nullptr && !t->contains(s.Key))
        Fault(s.Table.empty() ? 1 : LineOf(*t), Dotted(s.Table, s.Key), "missing");
    }
  }

  // These three readers give nothing both for an absent key and for one of the wrong type. Shape
  // has already reported what is wrong there, so the value checks can pass over it without a
  // second message.
  std::optional<std::string> String(std::string_view table, std::string_view key) const {
    const toml::node* n = Node(table, key);
    if (n == nullptr || !n->is_string()) return std::nullopt;
    return n->as_string()->get();
  }
  std::optional<int64_t> Integer(std::string_view table, std::string_view key) const {
    const toml::node* n = Node(table, key);
    if (n == nullptr || !n->is_integer()) return std::nullopt;
    return n->as_integer()->get();
  }
  std::optional<bool> Boolean(std::string_view table, std::string_view key) const {
    const toml::node* n = Node(table, key);
    if (n == nullptr || !n->is_boolean()) return std::nullopt;
    return n->as_boolean()->get();
  }

  // A problem with the value of a key that is there.
  void Wrong(std::string_view table, std::string_view key, const std::string& text,
             bool ofFile = false) {
    // `ofFile` marks a fault in a file the job names, not in the job's own text; JobExitCode tells
    // the two apart by it.
    const toml::node* n = Node(table, key);
    problems_.push_back({n != nullptr ? LineOf(*n) : 0, Dotted(table, key), text, ofFile});
  }

 private:
  const toml::table* TableOf(std::string_view table) const {
    // Null both when the name is absent and when it holds something other than a table.
    return table.empty() ? &root_ : root_[table].as_table();
  }
  const toml::node* Node(std::string_view table, std::string_view key) const {
    const toml::table* t = TableOf(table);
    return t == nullptr ? nullptr : t->get(key);
  }
  void Fault(int line, std::string_view key, const std::string& text) {
    problems_.push_back({line, std::string(key), text, false});
  }
  void ShapeOf(std::string_view table, const toml::table& t) {
    for (auto&& [key, node] : t)
      KeyShape(table, key.str(), node);
  }
  void KeyShape(std::string_view table, std::string_view key, const toml::node& node) {
    const KeySpec* spec = SpecOf(table, key);
    // A misspelt table ends up here too: [chips] gives "chips: unknown key" without a look at its
    // contents, next to the report that [chip] is not there.
    if (spec == nullptr)
      Fault(LineOf(node), Dotted(table, key), "unknown key");
    else if (!HasType(node, spec->Type))
      Fault(LineOf(node), Dotted(table, key),
            std::string(KindName(spec->Type)) + " expected, not " + NodeName(node));
  }

  const toml::table& root_;
  std::vector<JobProblem>& problems_;
};

// The values, each against what it may be; the device's own rules (package, clear step, table,
// serial place) come once the device is known.
void ReadTopLevel(Checker& c, Job& job) {
  if (const auto v = c.String("", "name")) {
    job.Name = *v;
    if (v->empty()) c.Wrong("", "name", "empty");
  }
  if (const auto v = c.String("", "lot")) {
    job.Lot = *v;
    if (v->empty()) c.Wrong("", "lot", "empty");
  }
  if (const auto v = c.Integer("", "count")) {
    // The range is tested on the 64-bit value before it is narrowed, so a huge count cannot turn
    // into a valid one.
    if (*v < 1 || *v > kMaxLotCount)
      c.Wrong("", "count", "not between 1 and " + std::to_string(kMaxLotCount));
    else
      job.Count = static_cast<int>(*v);
  }
  if (const auto v = c.String("", "log")) {
    job.Log = *v;
    if (CarriesPassword(*v))
      c.Wrong("", "log", "a password does not belong in a job file (use a password file)");
  }
}

void ReadChip(Checker& c, Job& job) {
  if (const auto v = c.String("chip", "device")) {
    // The number is 0 for a name the device table does not hold. CheckJobText stops on it before
    // the passes that look up the device's entry.
    job.Device = DeviceNumberOf(UpperCase(*v));
    if (job.Device == 0) c.Wrong("chip", "device", "unknown device " + EscapeControls(*v));
  }
  if (const auto v = c.String("chip", "package")) {
    job.Plcc = UpperCase(*v) == "44PIN";
    if (!job.Plcc && UpperCase(*v) != "40PIN") c.Wrong("chip", "package", "not 40PIN or 44PIN");
  }
  if (const auto v = c.String("chip", "port")) {
    // Any word but COM2 is stored as port 1, and the next test then reports the wrong ones. A Job
    // may thus hold a plausible value for a faulty key, so the problems must be looked at before
    // it is used.
    job.Port = UpperCase(*v) == "COM2" ? 2 : 1;
    if (UpperCase(*v) != "COM1" && UpperCase(*v) != "COM2")
      c.Wrong("chip", "port", "not COM1 or COM2");
  }
}

void ReadImage(Checker& c, Job& job) {
  if (const auto v = c.String("image", "file")) job.Image = *v;
  if (const auto v = c.String("image", "sha256")) {
    job.ImageSha256 = *v;
    if (!IsSha256(*v)) c.Wrong("image", "sha256", "not 64 lower-case hex digits");
  }
  // The extension sets the format first and an explicit word replaces it: rom.bin alone is raw
  // binary, with format = "ihex" it is read as Intel HEX.
  job.Format = FormatOfFile(job.Image);
  if (const auto v = c.String("image", "format")) {
    if (const auto f = FormatNamed(*v))
      job.Format = *f;
    else
      c.Wrong("image", "format", "not ihex, srec or bin");
  }
  if (const auto v = c.Integer("image", "offset")) {
    // The buffer is one byte longer than the largest ROM, so the last offset taken is its size
    // less 2. Whether the image fits the job's own device is seen only when it is loaded.
    if (*v < 0 || *v >= kRomBufferSize - 1)
      c.Wrong("image", "offset", "outside the ROM");
    else
      job.Offset = static_cast<uint32_t>(*v);
  }
  if (const auto v = c.String("image", "table")) job.Table = *v;
  if (const auto v = c.String("image", "table_sha256")) {
    job.TableSha256 = *v;
    if (!IsSha256(*v)) c.Wrong("image", "table_sha256", "not 64 lower-case hex digits");
    // Table and hash are valid only as a pair. The table's name must have been read before this
    // test, which would otherwise refuse each hash.
    if (job.Table.empty()) c.Wrong("image", "table_sha256", "no image.table to go with it");
  }
  if (!job.Table.empty() && job.TableSha256.empty())
    c.Wrong("image", "table", "no image.table_sha256 to go with it");
}

void ReadSequence(Checker& c, Job& job) {
  if (const auto v = c.String("sequence", "verify")) {
    job.VerifyAll = *v == "all";
    if (*v != "all" && *v != "defined") c.Wrong("sequence", "verify", "not all or defined");
  }
  // JobText leaves this key out for read-back, so a Job's default, which stands when the key is
  // absent, has to mean read-back as well.
  if (const auto v = c.String("sequence", "verify_by")) {
    job.VerifyByReadBack = *v != "programmer";
    if (*v != "readback" && *v != "programmer")
      c.Wrong("sequence", "verify_by", "not readback or programmer");
  }
  // A flag that is absent or of the wrong type becomes false. For security and lock Shape has
  // noted a problem by then; identify_off may be left out.
  job.Security = c.Boolean("sequence", "security").value_or(false);
  job.Lock = c.Boolean("sequence", "lock").value_or(false);
  job.IdentifyOff = c.Boolean("sequence", "identify_off").value_or(false);
  // Looks at the table's name, so ReadImage has to run before this function.
  if (job.Lock && job.Table.empty())
    c.Wrong("sequence", "lock", "the encryption array is locked only with an image.table");
  // Only stored here: whether the scheme fits depends on the ROM size, which DeviceRules knows.
  if (const auto v = c.String("serial", "scheme")) job.Serial = *v;
}

// Needs a known device, as the whole function works from its table entry.
void DeviceRules(Checker& c, const Job& job) {
  const DeviceEntry& entry = DeviceTable::Entry(job.Device);
  const std::string name(DeviceKeyword(job.Device));
  if (job.Plcc && entry.AdaptorRequired)
    c.Wrong("chip", "package", name + " fits the 40-pin socket only");
  // The clear step is not kept in the Job, because the device alone decides it. The key only has
  // to agree: "erase" for an EEPROM device, "blank" for the others.
  if (const auto v = c.String("sequence", "clear")) {
    const std::string_view clear = entry.IsEeprom ? "erase" : "blank";
    if (*v != "blank" && *v != "erase")
      c.Wrong("sequence", "clear", "not blank or erase");
    else if (*v != clear)
      c.Wrong(
          "sequence", "clear",
          name + (entry.IsEeprom ? " is erased, not blank checked" : " cannot be erased (blank)"));
  }
  if (!job.Table.empty() && entry.IsEeprom)
    c.Wrong("image", "table", name + " has no encryption array");
  if (!job.Serial.empty()) {
    const std::string fault = SchemeFault(job.Serial, entry.RomSize);
    if (!fault.empty()) c.Wrong("serial", "scheme", fault);
  }
}

// The image the job names: there, with the hash it gives, and loading for the device. The bytes
// read are kept for the run: what is hashed is what is loaded.
void ImageRules(Checker& c, const std::string& jobFile, JobRead& read) {
  const Job& job = read.Job;
  const std::string image = JobPath(jobFile, job.Image);
  const std::optional<std::string> bytes = files::ReadRegularFile(image, kMaxImageFileBytes);
  if (!bytes) {
    c.Wrong("image", "file", EscapeControls(image) + ": File not found", true);
    return;
  }
  const std::string sha = prodlog::Sha256Hex(*bytes);
  if (sha != job.ImageSha256) {
    c.Wrong("image", "sha256",
            EscapeControls(image) + " differs from it (the file's is " + sha + ")", true);
    // A file with another hash is not the image the job was made for, so loading it would only add
    // misleading problems.
    return;
  }
  const ImageLoad load = LoadImageBytes(*bytes, image, job.Device, job.Format, job.Offset);
  // The loaded image is sized for the largest device; only the part this device has is looked at
  // below.
  const auto rom = std::span<const uint8_t>(load.Rom).first(DeviceTable::Entry(job.Device).RomSize);
  // The loader's message is recognised by its exact text, so the two must change together. This
  // case is a fault of the job (status 2), as the device is too small for the image, while other
  // load errors are faults of the file (status 3).
  if (load.Error == "File Exceeds ROM size.")
    c.Wrong("chip", "device",
            "the image does not fit " + std::string(DeviceKeyword(job.Device)) + ": " + load.Error);
  else if (!load.Error.empty())
    c.Wrong("image", "file", EscapeControls(image) + ": " + load.Error, true);
  else if (std::all_of(rom.begin(), rom.end(), [](uint8_t b) { return b == 0xFF; }))
    c.Wrong("image", "file", EscapeControls(image) + ": No File in Buffer", true);
  read.ImageBytes = *bytes;
}

// The table the job names, as its image.
void TableRules(Checker& c, const std::string& jobFile, JobRead& read) {
  const Job& job = read.Job;
  // Nothing to do without a table; a malformed hash and a table for an EEPROM device have been
  // reported by the earlier passes.
  if (job.Table.empty() || !IsSha256(job.TableSha256) || DeviceTable::Entry(job.Device).IsEeprom)
    return;
  const std::string table = JobPath(jobFile, job.Table);
  const std::optional<std::string> bytes = files::ReadRegularFile(table, kMaxImageFileBytes);
  if (!bytes) {
    c.Wrong("image", "table", EscapeControls(table) + ": File not found", true);
    return;
  }
  const TableFile t = LoadTableText(*bytes, job.Device);
  // The hash is judged first: a file that differs is reported as such, and not for errors in a
  // content the job never meant.
  if (t.Sha256 != job.TableSha256)
    c.Wrong("image", "table_sha256",
            EscapeControls(table) + " differs from it (the file's is " + t.Sha256 + ")", true);
  else if (!t.Error.empty())
    c.Wrong("image", "table", EscapeControls(table) + ": " + t.Error, true);
  read.TableBytes = *bytes;
}

std::string Quoted(const std::string& text) {
  std::ostringstream out;
  // A basic string on one line: its control characters escaped.
  const toml::value<std::string> value(text);
  out << toml::toml_formatter(value, toml::format_flags::none);
  return out.str();
}

// These words must stay the ones FormatNamed accepts, since JobText writes them and ReadImage
// reads them back.
const char* FormatWord(ImageFormat f) {
  switch (f) {
    case ImageFormat::Srec:
      return "srec";
    case ImageFormat::Bin:
      return "bin";
    default:
      return "ihex";
  }
}

const char* Flag(bool b) {
  return b ? "true" : "false";
}

}  // namespace

JobRead ReadJob(const std::string& file) {
  JobRead read;
  const std::optional<std::string> bytes = files::ReadRegularFile(file, kMaxJobFileBytes);
  if (!bytes) {
    // The text stays empty here, by which CheckJob sees that there is nothing to judge a signature
    // against. The problem counts as one of a file, so the status is 3.
    read.Problems.push_back({0, "", "File not found", true});
    return read;
  }
  return CheckJobText(file, *bytes);
}

// `file` is not opened here: it names the source for the parser and gives the folder the image and
// table are found from. That lets NewJob check a text before it is saved.
JobRead CheckJobText(const std::string& file, const std::string& text) {
  JobRead read;
  // Text and hash are set before parsing, so even a job that does not parse has them.
  read.Text = text;
  read.Sha256 = prodlog::Sha256Hex(text);
  toml::table root;
  try {
    root = toml::parse(text, std::string_view(file));
  } catch (const toml::parse_error& e) {
    read.Problems.push_back(
        {static_cast<int>(e.source().begin.line), "", std::string(e.description()), false});
    // Without a parsed tree there is nothing for the later passes to work on, so a syntax error is
    // reported alone.
    return read;
  }
  Checker c(root, read.Problems);
  c.Shape();
  ReadTopLevel(c, read.Job);
  ReadChip(c, read.Job);
  ReadImage(c, read.Job);
  ReadSequence(c, read.Job);
  // The remaining passes need the device's ROM size and its other properties.
  if (read.Job.Device == 0) return read;
  DeviceRules(c, read.Job);
  // The files are opened only when the image is named and its hash is well formed; otherwise the
  // comparison could not succeed and the cause is already in the list.
  if (!read.Job.Image.empty() && IsSha256(read.Job.ImageSha256)) {
    ImageRules(c, file, read);
    TableRules(c, file, read);
  }
  // The passes find problems out of file order. A stable sort puts them by line and keeps the
  // order of the passes within a line; problems without a line (0) come first.
  std::stable_sort(read.Problems.begin(), read.Problems.end(),
                   [](const JobProblem& a, const JobProblem& b) { return a.Line < b.Line; });
  return read;
}

int JobExitCode(const std::vector<JobProblem>& problems) {
  if (problems.empty()) return 0;
  // One fault in the job's own text outweighs those in its files: a differing hash alone gives 3,
  // together with an unknown key 2.
  const bool malformed =
      std::any_of(problems.begin(), problems.end(), [](const JobProblem& p) { return !p.OfFile; });
  return malformed ? 2 : 3;
}

// A full line reads "lot.toml:12: chip.port: not COM1 or COM2"; without line and key it is
// "lot.toml: File not found".
std::string ProblemLine(const std::string& file, const JobProblem& p) {
  std::string line = EscapeControls(file) + ":";
  if (p.Line > 0) line += std::to_string(p.Line) + ":";
  if (!p.Key.empty()) line += " " + p.Key + ":";
  return line + " " + p.Text;
}

std::string JobPath(const std::string& jobFile, const std::string& named) {
  const std::filesystem::path path(named);
  if (path.is_absolute()) return named;
  const std::filesystem::path folder = std::filesystem::path(jobFile).parent_path();
  // With lots/a.toml the name rom.hex becomes lots/rom.hex. A job file named without a folder lies
  // in the current directory, so the name already fits.
  return folder.empty() ? named : (folder / path).string();
}

std::string NameFromJob(const std::string& jobFile, const std::string& path) {
  namespace fs = std::filesystem;
  if (fs::path(path).is_absolute()) return path;
  const fs::path folder = fs::absolute(fs::path(jobFile)).parent_path();
  // Worked out from the text of the paths alone. In /w, with job lots/a.toml and image
  // img/rom.hex, the folder is /w/lots and the result ../img/rom.hex, which JobPath turns into
  // lots/../img/rom.hex.
  return fs::absolute(fs::path(path)).lexically_normal().lexically_relative(folder).string();
}

std::string JobText(const Job& job) {
  // The device must be a known one, as its entry decides the clear step written below.
  const DeviceEntry& entry = DeviceTable::Entry(job.Device);
  std::string t =
      "# A production job: what every chip of the lot gets. After an edit, trimlex9 job check\n"
      "# tells whether it is sound; the files' SHA-256 must match them.\n";
  // The top-level keys must come before [chip]: in TOML a key after a table's header belongs to
  // that table.
  t += "name = " + Quoted(job.Name) + "\n";
  t += "lot = " + Quoted(job.Lot) + "\n";
  t += "count = " + std::to_string(job.Count) + "\n";
  if (!job.Log.empty()) t += "log = " + Quoted(job.Log) + "\n";
  t += "\n[chip]\n";
  t += "device = " + Quoted(std::string(DeviceKeyword(job.Device))) + "\n";
  t += std::string("package = \"") + (job.Plcc ? "44PIN" : "40PIN") + "\"\n";
  t += "port = \"COM" + std::to_string(job.Port) + "\"\n";
  t += "\n[image]\n";
  t += "file = " + Quoted(job.Image) + "\n";
  t += "sha256 = \"" + job.ImageSha256 + "\"\n";
  t += std::string("format = \"") + FormatWord(job.Format) + "\"\n";
  // Only raw binary takes an offset; the other formats carry their own addresses.
  if (job.Format == ImageFormat::Bin) t += "offset = " + std::to_string(job.Offset) + "\n";
  if (!job.Table.empty()) {
    // Written together, since ReadImage refuses either one without the other.
    t += "table = " + Quoted(job.Table) + "\n";
    t += "table_sha256 = \"" + job.TableSha256 + "\"\n";
  }
  t += "\n[sequence]\n";
  // Taken from the device by the same rule DeviceRules applies, so the two always agree.
  t += std::string("clear = \"") + (entry.IsEeprom ? "erase" : "blank") + "\"\n";
  t += std::string("verify = \"") + (job.VerifyAll ? "all" : "defined") + "\"\n";
  if (!job.VerifyByReadBack) t += "verify_by = \"programmer\"\n";
  t += std::string("security = ") + Flag(job.Security) + "\n";
  t += std::string("lock = ") + Flag(job.Lock) + "\n";
  t += std::string("identify_off = ") + Flag(job.IdentifyOff) + "\n";
  // The table is left out altogether without a scheme, because an empty [serial] would be refused
  // for its required key.
  if (!job.Serial.empty()) t += "\n[serial]\nscheme = " + Quoted(job.Serial) + "\n";
  return t;
}

}  // namespace trimlex::batch
