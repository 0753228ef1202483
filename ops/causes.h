#pragma once
// Why an operation did not pass, as the log stores it beside the programmer's own words (the
// `cause` column): a short keyword that reports group by. A pass has none.
//
// A chip is judged when it passed or was found wanting: a failed blank check, erase, programming,
// verify, security step, encryption array or read, or a chip the programmer found faulty or
// secured. Such a chip takes its place in a lot and counts in the yield. An empty socket, a
// refused foreign part, a link fault and an interruption judge no chip: they count apart.

#include <algorithm>
#include <array>
#include <string_view>

namespace trimlex::prodlog::cause {

inline constexpr std::string_view kBlankCheck = "blank-check";
inline constexpr std::string_view kErase = "erase";
inline constexpr std::string_view kProgram = "program";
inline constexpr std::string_view kVerifyMismatch = "verify-mismatch";
inline constexpr std::string_view kSecurity = "security";
inline constexpr std::string_view kEncryption = "encryption";
inline constexpr std::string_view kRead = "read";
inline constexpr std::string_view kFaulty = "faulty";
inline constexpr std::string_view kSecured = "secured";
inline constexpr std::string_view kEmptySocket = "empty-socket";
inline constexpr std::string_view kForeignPart = "foreign-part";
inline constexpr std::string_view kLinkFault = "link-fault";
inline constexpr std::string_view kInterrupted = "interrupted";

// The causes of a judged chip that did not pass.
inline constexpr std::array<std::string_view, 9> kJudged = {kBlankCheck,     kErase,    kProgram,
                                                            kVerifyMismatch, kSecurity, kEncryption,
                                                            kRead,           kFaulty,   kSecured};
// The causes that judge no chip.
inline constexpr std::array<std::string_view, 4> kApart = {kEmptySocket, kForeignPart, kLinkFault,
                                                           kInterrupted};

// True for a pass (no cause) and for the causes of kJudged.
constexpr bool Judged(std::string_view cause) {
  return cause.empty() || std::find(kJudged.begin(), kJudged.end(), cause) != kJudged.end();
}

// The cause of a record that did not pass and names none (written by a program from before
// causes were kept, or read from a log not yet migrated), as far as its result and reason tell:
// empty for a chip failure they do not place.
constexpr std::string_view OfUncaused(std::string_view result, std::string_view reason) {
  if (result == "link") return kLinkFault;
  if (result == "interrupted") return kInterrupted;
  if (reason == "EMPTY SOCKET") return kEmptySocket;
  if (reason == "FAULTY DEVICE") return kFaulty;
  if (reason == "foreign part refused") return kForeignPart;
  if (reason == "SECURED") return kSecured;
  if (reason == "ENCRYPTION") return kEncryption;
  return {};
}

// The cause of a record that did not pass: the one it names, else what its result and reason
// tell (empty: a chip failure nothing places).
constexpr std::string_view OfRecord(std::string_view result, std::string_view reason,
                                    std::string_view named) {
  return !named.empty() ? named : OfUncaused(result, reason);
}

}  // namespace trimlex::prodlog::cause
