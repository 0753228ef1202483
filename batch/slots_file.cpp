/*
 * Turns a TOML text into the checked list of slots a station drives. ReadSlotsFile bounds the size
 * and hands the bytes to ReadSlotsText, which parses them, checks the overall shape, and passes
 * each table to ReadSlot for its own fields. What concerns several slots, their number and
 * repeated names or ports, is checked in ReadSlotsText. Helpers return a problem as text, empty
 * meaning none, and the first problem ends the reading with no slots at all, never a partial list.
 */
#include "batch/slots_file.h"

#include <toml++/toml.h>
#include <algorithm>
#include <set>

#include "batch/command_line.h"
#include "host/escape.h"
#include "host/file_system.h"

namespace trimlex::batch {

namespace {

// A slots file larger than this is no bench's layout.
constexpr size_t kMostSlotsFileBytes = 64 * 1024;
constexpr size_t kLongestSlotName = 32;

// The prefix "FILE:LINE: " for a problem, with the line where the parser found `n`.
std::string At(const std::string& file, const toml::node& n) {
  return EscapeControls(file) + ":" + std::to_string(n.source().begin.line) + ": ";
}

// The problem of a slot's name: printable, no longer than a view's column for it.
std::string NameProblem(const std::string& name) {
  if (name.empty()) return "name is empty";
  if (name.size() > kLongestSlotName)
    return "name is longer than " + std::to_string(kLongestSlotName) + " characters";
  // The cast matters where char is signed: bytes from 0x80 up would be negative and count as
  // control characters, refusing UTF-8 letters.
  if (std::any_of(name.begin(), name.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
    return "name " + EscapeControls(name) + " has a control character";
  return "";
}

// One [[slot]] table into `slot`; the problem, empty when there is none.
std::string ReadSlot(const std::string& file, const toml::table& t, StationSlot& slot) {
  // Unknown keys are refused first, so a misspelt optional key such as "pakage" is reported
  // instead of silently ignored.
  for (const auto& [key, value] : t)
    if (key != "name" && key != "port" && key != "package")
      return At(file, value) + "slot: unknown key " + EscapeControls(std::string(key.str())) +
             " (name, port, package)";
  // Copies the text under `key` into `into`. A missing optional key is no problem and leaves
  // `into` as it was, here empty.
  const auto text = [&](std::string_view key, std::string& into, bool required) -> std::string {
    const toml::node* n = t.get(key);
    if (n == nullptr)
      return required ? At(file, t) + "slot: " + std::string(key) + " is missing" : "";
    if (!n->is_string()) return At(file, *n) + "slot: " + std::string(key) + " is not a text";
    into = **n->as_string();
    return "";
  };
  if (std::string p = text("name", slot.Name, true); !p.empty()) return p;
  if (std::string p = NameProblem(slot.Name); !p.empty()) return At(file, t) + "slot: " + p;
  if (std::string p = text("port", slot.Port, true); !p.empty()) return p;
  if (std::string p = PortProblem(slot.Port); !p.empty()) return At(file, t) + "slot: " + p;
  if (std::string p = text("package", slot.Package, false); !p.empty()) return p;
  // Stored in upper case, so "44pin" is accepted and later code sees "44PIN".
  slot.Package = UpperCase(slot.Package);
  if (!slot.Package.empty() && slot.Package != "40PIN" && slot.Package != "44PIN")
    return At(file, t) + "slot: package " + EscapeControls(slot.Package) + " is not 40PIN or 44PIN";
  return "";
}

}  // namespace

// Only the form is checked, not whether the device exists. "/com2" and "/dev/ttyUSB0" pass;
// "ttyUSB0" has no slash, and "/COM3" has one but starts like a port name, so both are refused.
std::string PortProblem(const std::string& port) {
  const std::string upper = UpperCase(port);
  if (upper == "/COM1" || upper == "/COM2") return "";
  if (port.find('/') != std::string::npos && !upper.starts_with("/COM")) return "";
  return "cannot read port " + EscapeControls(port) + " (give /COM1, /COM2 or a device path)";
}

SlotsRead ReadSlotsFile(const std::string& file) {
  // Asks for one byte over the limit so that an excess can show: 65536 bytes pass, 65537 are too
  // large.
  const std::optional<std::string> bytes = files::ReadRegularFile(file, kMostSlotsFileBytes + 1);
  if (!bytes) return {{}, EscapeControls(file) + ": File not found"};
  if (bytes->size() > kMostSlotsFileBytes) return {{}, EscapeControls(file) + ": too large"};
  return ReadSlotsText(file, *bytes);
}

SlotsRead ReadSlotsText(const std::string& file, const std::string& text) {
  toml::table root;
  try {
    root = toml::parse(text, std::string_view(file));
  } catch (const toml::parse_error& e) {
    return {{},
            EscapeControls(file) + ":" + std::to_string(e.source().begin.line) + ": " +
                std::string(e.description())};
  }
  for (const auto& [key, value] : root)
    if (key != "slot")
      return {{},
              At(file, value) + "unknown key " + EscapeControls(std::string(key.str())) +
                  " (the slots are [[slot]] tables)"};
  const toml::array* slots = root["slot"].as_array();
  // A single [slot] table is not an array and is refused here too. The last test guarantees that
  // as_table() below is not null.
  if (slots == nullptr || slots->empty() || !slots->is_array_of_tables())
    return {{}, EscapeControls(file) + ": no [[slot]] tables"};
  if (slots->size() > kMostSlots)
    return {{}, EscapeControls(file) + ": more than " + std::to_string(kMostSlots) + " slots"};
  SlotsRead read;
  std::set<std::string> names, ports;
  for (const toml::node& n : *slots) {
    StationSlot slot;
    if (std::string p = ReadSlot(file, *n.as_table(), slot); !p.empty()) return {{}, p};
    // Names are compared exactly, so "left" and "Left" are two slots, while ports are compared in
    // upper case because "/com1" and "/COM1" are the same port.
    if (!names.insert(slot.Name).second)
      return {{}, At(file, n) + "slot: name " + EscapeControls(slot.Name) + " is taken"};
    if (!ports.insert(UpperCase(slot.Port)).second)
      return {{}, At(file, n) + "slot: port " + EscapeControls(slot.Port) + " is taken"};
    // The move comes last, since the checks and messages above still read `slot`.
    read.Slots.push_back(std::move(slot));
  }
  return read;
}

}  // namespace trimlex::batch
