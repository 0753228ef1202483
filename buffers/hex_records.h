#pragma once
// The Intel HEX record codec: number texts, the record builder and the two record parsers.

#include <cstdint>
#include <string>
#include <string_view>

namespace trimlex {

struct Program;

inline constexpr std::string_view kEndRecord = ":00000001FF";

std::string HexText(uint16_t value, int width);
// Value of up to four hex digits; 0 and TransferFailed for an empty text or a non-digit.
uint16_t HexValue(Program& p, std::string_view text);
int RecordLength(Program& p, std::string_view line);
int RecordAddress(Program& p, std::string_view line);
// Keeps only "0"-"9", ":" and "A"-"F".
std::string FilterRecordLine(std::string_view line);
// The byte at ROM address `address` combined with the encryption table (exclusive-NOR).
uint8_t EncryptionTransform(const Program& p, uint8_t b, int32_t address);
std::string BuildRecord(Program& p, int maxBytes, bool encrypt);
void ParseDataRecord(Program& p, std::string_view line);
void ParseEncryptionRecord(Program& p, std::string_view line);

}  // namespace trimlex
