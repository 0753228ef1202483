/*
 * Sorts the text of replies into plain values, mostly by searching for fixed words. The functions
 * share no state and do no input or output; Programmer collects the text and passes the results on
 * to its caller. Only ClassifyStatusReply folds case, so elsewhere a search word must match the
 * case that is sent.
 */
#include "link/replies.h"

#include "host/hex_text.h"
#include "host/upper_case.h"

namespace trimlex {

namespace {

constexpr size_t kMaxRevision = 10;
constexpr std::string_view kUnknownRevision = " unknown";

bool Contains(std::string_view text, std::string_view word) {
  return text.find(word) != std::string_view::npos;
}

}  // namespace

std::optional<Link> ClassifyStatusLine(std::string_view line) {
  if (line.size() <= 3) return std::nullopt;
  if (Contains(line, "Completed")) return Link::Complete;
  if (Contains(line, "FAILED")) return Link::Fail;
  if (Contains(line, "PC COMMS")) return Link::PcCommsError;
  if (Contains(line, "COMMUNIC")) return Link::CommsError;
  if (Contains(line, "Trimline Programmer")) return Link::Ready;
  return std::nullopt;
}

Reply ClassifyStatusReply(std::string_view reply) {
  std::string text(reply);
  UpperCaseInPlace(text);
  Reply r;
  // The first match wins, so a text holding both COMPLETE and FAIL counts as complete here. With
  // no match State stays NoResponse.
  if (Contains(text, "COMPLETE")) {
    r.State = Link::Complete;
  } else if (Contains(text, "FAIL")) {
    r.State = Link::Fail;
  } else if (Contains(text, "COMMS")) {
    r.State = Link::CommsError;
  }
  r.Secured = Contains(text, "SECURED");
  r.Reset = Contains(text, "RESET");
  r.Foreign = Contains(text, "VESTRONIX");
  r.SocketEmpty = Contains(text, "SOCKET EMPTY");
  r.ChipFaulty = Contains(text, "FAULTY");
  // These findings overrule the words above: a reply with COMPLETE and SOCKET EMPTY ends as Fail.
  // Secured and Reset leave State alone.
  if (r.Foreign || r.SocketEmpty || r.ChipFaulty) r.State = Link::Fail;
  return r;
}

Announcement ClassifyAnnouncement(std::string_view text) {
  const bool gang = Contains(text, "GANG MODE");
  // GANG MODE alone is enough for Present, so Gang is never set without it.
  return Announcement{gang || Contains(text, "PROGRAMMER ON"), gang};
}

TransferWords ClassifyTransferLine(std::string_view line) {
  TransferWords w;
  w.Secured = Contains(line, "SECURED");
  w.SocketEmpty = Contains(line, "EMPTY");
  w.ChipFaulty = Contains(line, "FAULTY");
  w.Failed = w.Secured || w.SocketEmpty || w.ChipFaulty || Contains(line, "RESET") ||
             Contains(line, "FAIL") || Contains(line, "COMMS") || Contains(line, "Incomplete File");
  return w;
}

std::string FirmwareRevisionOf(std::string_view thirdLine) {
  // The cut comes before the search, so "Rev" must lie wholly within the first ten characters. An
  // empty line is allowed and gives " unknown".
  const std::string_view revision = thirdLine.substr(0, kMaxRevision);
  return std::string(Contains(revision, "Rev") ? revision : kUnknownRevision);
}

std::optional<uint16_t> FailAddressOf(std::string_view reply) {
  // A failing address has at most four digits; a longer reply is as unreadable as garbage.
  if (reply.size() > 4) return std::nullopt;
  return HexValue(reply);
}

}  // namespace trimlex
