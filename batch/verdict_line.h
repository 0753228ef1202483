#pragma once
// The last line of a batch chip command on standard error, its verdict: what was done, to how
// many bytes, the time and the result; on a failure the step that failed, the address and what
// the buffer holds there. Built from the command's closed record alone, so that the line and the
// JSON never tell two stories.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace trimlex::batch {

// The verdict of the closed record `record` (its command, device, pass, serial, bytes,
// durationMs, exitCode, reason, cause, failAddress, logError and serialError). `held` is the
// buffer's byte at the fail address, none when there is no buffer; `numbered` names the pass,
// as chip after chip does.
std::string VerdictLine(const nlohmann::json& record, std::optional<uint8_t> held, bool numbered);

}  // namespace trimlex::batch
