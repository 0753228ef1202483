#pragma once
// Numbers and times given on the command line, each read whole or refused: no sign, blank,
// point, exponent or trailing text, and no number past what the option takes. A refused value
// is a usage error whose message names the option.

#include <CLI/CLI.hpp>
#include <cstdint>
#include <optional>
#include <string_view>

namespace trimlex::batch {

// Addresses may be written in hex after 0x; counts and serial numbers in decimal only.
enum class Radix { Decimal, DecimalOrHex };

// The number `text` writes in full: decimal digits (a leading 0 is no octal), or hex digits
// after 0x where `radix` allows; nothing for any other text or a number past 2^64 - 1.
std::optional<uint64_t> WholeNumber(std::string_view text, Radix radix);

// An option's value that is a whole number from `min` to `max`; the option then holds it in
// decimal.
CLI::Validator WholeNumberFrom(uint64_t min, uint64_t max, Radix radix = Radix::Decimal);

// An option's value that is a local time as the log's reports take it (log/log_time.h).
CLI::Validator LocalTime();

// An option's value that is a list of shift starts, HH:MM,HH:MM,...
CLI::Validator ShiftStarts();

}  // namespace trimlex::batch
