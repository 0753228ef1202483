#pragma once
// What the programmer's words mean: each classifier takes the text of a reply and returns what
// it says, and the exchanges in status.cpp apply that to the link status.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "link/link_status.h"

namespace trimlex {

// A line of the LEDSTATUS reply: the LinkState its first matching word (case as sent) calls for,
// nothing for a line of three characters or fewer or one without such a word.
std::optional<Link> ClassifyStatusLine(std::string_view line);

// The reply waiting after a chip operation, read in upper case.
struct Reply {
  Link State = Link::NoResponse;
  bool Secured = false;
  bool Reset = false;
  bool Foreign = false;
  bool SocketEmpty = false;
  bool ChipFaulty = false;
};
Reply ClassifyStatusReply(std::string_view text);

// The reply to TERM READY: a programmer announced itself, and in gang mode.
struct Announcement {
  bool Present = false;
  bool Gang = false;
};
Announcement ClassifyAnnouncement(std::string_view text);

// A line of a READ DEV stream that is no record: the words that fail the transfer, and what
// they say about the chip.
struct TransferWords {
  bool Failed = false;
  bool Secured = false;
  bool SocketEmpty = false;
  bool ChipFaulty = false;
};
TransferWords ClassifyTransferLine(std::string_view line);

// The revision that the third line of the FIRMWARE reply names (at most 10 characters), or
// " unknown" for a line that names none.
std::string FirmwareRevisionOf(std::string_view thirdLine);

// The address of the ADDRESS reply: one to four bare hex digits, nothing for any other reply.
std::optional<uint16_t> FailAddressOf(std::string_view reply);

}  // namespace trimlex
