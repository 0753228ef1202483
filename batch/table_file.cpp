/*
 * Turns encryption file text into a 64-byte table, a hash and an error text, where an empty error
 * means the table can be used.
 */
#include "batch/table_file.h"

#include <algorithm>
#include <optional>

#include "buffers/hex_load.h"
#include "devices/device_table.h"
#include "host/file_system.h"
#include "log/record_fields.h"

namespace trimlex::batch {

namespace {

// The fault of a table file, in the words of the messages the encryption file reader shows.
std::string FaultOf(const EncLoad& load, int tableSize) {
  // The first fault found is the one reported, so a file that is both too long and has a bad digit
  // gives the size message.
  if (load.At.End > tableSize)
    return tableSize == 64 ? "File Exceeds 64 bytes." : "File Exceeds 32 bytes.";
  if (load.BadDigit) return "Bad record";
  if (load.ChecksumError) return "Encryption File Checksum Error";
  if (!load.EndSeen) return "No Terminator Record Found";
  return "";
}

}  // namespace

TableFile LoadTableText(std::string_view text, int device) {
  TableFile t;
  // Bytes that no record covers stay 0xFF, which the empty check below relies on.
  t.Table.fill(0xFF);
  t.Sha256 = prodlog::Sha256Hex(text);
  const DeviceEntry& entry = DeviceTable::Entry(device);
  t.Error = FaultOf(LoadEncRecords(text, TableTarget{t.Table, entry.EncryptionMask}),
                    EncryptionTableSize(device));
  // Tested only after a clean load, so it never replaces an earlier fault.
  if (t.Error.empty() &&
      std::all_of(t.Table.begin(), t.Table.end(), [](uint8_t b) { return b == 0xFF; }))
    t.Error = "Encryption Buffer Empty";
  // Drops whatever was loaded before the fault.
  if (!t.Error.empty()) t.Table.fill(0xFF);
  return t;
}

TableFile LoadTableFile(std::string_view file, int device) {
  const std::optional<std::string> text =
      files::ReadRegularFile(file, prodlog::kMaxHashedFileBytes);
  if (text) return LoadTableText(*text, device);
  TableFile t;
  t.Table.fill(0xFF);
  t.Error = "File not found";
  return t;
}

}  // namespace trimlex::batch
