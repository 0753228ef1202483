#pragma once
// The Intel HEX record codec: the record builder and the record parsers. The codec works on the
// texts and buffers it is given and tells what was wrong with a record; what that means for the
// transfer in hand is for its caller to decide.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace trimlex {

inline constexpr std::string_view kEndRecord = ":00000001FF";

// What was wrong with a record, as a set: a character that is no hex digit where a number
// belongs (or no character at all), a data byte whose address lies past the ROM, a checksum
// that does not add up.
enum class RecordError : uint8_t { None = 0, BadDigit = 1, PastRom = 2, Checksum = 4 };
constexpr RecordError operator|(RecordError a, RecordError b) {
  return static_cast<RecordError>(static_cast<uint8_t>(a) | static_cast<uint8_t>(b));
}
constexpr bool Has(RecordError errors, RecordError e) {
  return (static_cast<uint8_t>(errors) & static_cast<uint8_t>(e)) != 0;
}

// The encryption table and the device's mask of its index.
struct EncryptionKey {
  std::span<const uint8_t> Table;
  int Mask = 0;
};
// The byte at ROM address `address` combined with the table (exclusive-NOR).
uint8_t EncryptionTransform(const EncryptionKey& key, uint8_t b, int32_t address);

// Which bytes the builder puts into records: the defined runs only (an unprogrammed 0xFF ends a
// record and is skipped), or every byte of the ROM.
enum class RecordBytes { DefinedRuns, All };
// What records are built from: the bytes of the ROM (the device's ROM size of them) and, for an
// encrypted stream, the key. Encrypted records hold every byte.
struct RecordSource {
  std::span<const uint8_t> Rom;
  RecordBytes Bytes = RecordBytes::DefinedRuns;
  std::optional<EncryptionKey> Encrypt;
};
// The record of at most `maxBytes` bytes from `cursor` on, with the cursor moved past them; the
// end record once no byte is left.
std::string BuildRecord(const RecordSource& source, int32_t& cursor, int maxBytes);

// Where data records are stored: the whole ROM buffer, the device's ROM size and, while a chip
// is read with encryption on, the key its bytes are decrypted with.
struct RomTarget {
  std::span<uint8_t> Buffer;
  int32_t RomSize = 0;
  std::optional<EncryptionKey> Decrypt;
};
// Where encryption records are stored: the table and the device's mask of its index.
struct TableTarget {
  std::span<uint8_t> Table;
  int Mask = 0;
};

// What one record did: the address (or table index) its address field and `base` name, the one
// after the last byte it took, what was wrong with it, and its address field's four characters
// as the line holds them (the checksum error names them).
struct RecordResult {
  int32_t Start = 0;
  int32_t End = 0;
  RecordError Errors = RecordError::None;
  std::string AddressField;
};

// Keeps only "0"-"9", ":" and "A"-"F".
std::string FilterRecordLine(std::string_view line);
// A data record as the programmer sends it. Its bytes are stored until a bad digit or the end of
// the ROM stops the record; a bad digit in the length or address field stores nothing.
RecordResult ParseDataRecord(std::string_view line, int32_t base, const RomTarget& rom);
// An encryption record: its bytes go into the table up to the table's end, bad digits read as 0.
RecordResult ParseEncryptionRecord(std::string_view line, int32_t base, const TableTarget& table);

// Where the record lines of a file stand: the upper address that the lines before set (`base`)
// and the end of the last data record (`end`). Both start at 0.
struct FileCursor {
  int32_t Base = 0;
  int32_t End = 0;
};
// Record lines of ".HEX" and ".ENC" files. Lower-case digits of the record read as upper-case
// ones. Besides data records a file may hold extended address records (types 02 and 04) and
// start address records (03 and 05), whose checksum covers every byte, the type included; a
// start address is ignored. An extended address record with an upper address of 0 sets the base
// to 0, one with another upper address places the data records after it past every ROM. An
// address record stores nothing: its start and end are the cursor's end.
RecordResult ParseHexFileRecord(std::string_view line, FileCursor& at, const RomTarget& rom);
RecordResult ParseEncFileRecord(std::string_view line, FileCursor& at, const TableTarget& table);

}  // namespace trimlex
